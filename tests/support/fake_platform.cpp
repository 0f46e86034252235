#include "support/fake_platform.h"

namespace zindle::test {

FakePlatform::FakePlatform() {
  folders.data = home / "data";
  alerts.scheduler = &scheduler;
}

Platform FakePlatform::platform() {
  return Platform{
      .application = application,
      .mainQueue = mainQueue,
      .scheduler = scheduler,
      .clock = clock,
      .defaults = defaults,
      .bundle = bundle,
      .alerts = alerts,
      .folders = folders,
      .keychain = keychain,
      .fileSystem = *fileSystem,
      .makeSerialQueue =
          [this](const std::string& label) {
            auto queue = std::make_unique<ManualSerialQueue>(label, mainQueue);
            serialQueues.push_back(queue.get());
            return queue;
          },
  };
}

void FakePlatform::recordInto(std::vector<std::string>& events) {
  application.events = &events;
  bundle.events = &events;
  alerts.events = &events;
  keychain.events = &events;
}

} // namespace zindle::test
