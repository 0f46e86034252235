// A serial queue whose items run on the test's thread when the test says so.
#pragma once

#include "platform/serial_queue.h"

#include <deque>

namespace zindle::test {

class ManualSerialQueue : public SerialQueue {
public:
  ManualSerialQueue(std::string label, MainQueue& mainQueue)
      : SerialQueue(mainQueue), label_(std::move(label)) {}
  ~ManualSerialQueue() override;

  const std::string& label() const override { return label_; }
  void async(Work work) override { items_.push_back(std::move(work)); }
  void drain() override { runAll(); }

  std::size_t runAll();
  std::size_t pending() const { return items_.size(); }

private:
  std::string label_;
  std::deque<Work> items_;
};

} // namespace zindle::test
