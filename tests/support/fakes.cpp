// The destructors of the fakes that live wholly in their headers. Defined here, once,
// they anchor each fake's vtable, and with it every virtual member, in this object
// instead of in every test that includes the header.
#include "support/fake_application.h"
#include "support/fake_bundle.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"
#include "support/fake_menus.h"
#include "support/fake_native_cards_surface.h"
#include "support/fake_notification_presenter.h"
#include "support/fake_pasteboard.h"
#include "support/fake_system_events.h"
#include "support/fake_update_controller.h"
#include "support/fixed_text_measurer.h"
#include "support/in_memory_defaults.h"
#include "support/recording_alerts.h"
#include "support/recording_workspace.h"

namespace zindle::test {

FakeApplication::~FakeApplication() = default;
FakeBundle::~FakeBundle() = default;
FakeClock::~FakeClock() = default;
FakeHttpClient::~FakeHttpClient() = default;
FakeMenuOwner::~FakeMenuOwner() = default;
FakeMenus::~FakeMenus() = default;
FakeNativeCardsSurface::~FakeNativeCardsSurface() = default;
FakeNativeCardsSurfaces::~FakeNativeCardsSurfaces() = default;
FakeNotificationPresenter::~FakeNotificationPresenter() = default;
FakePasteboard::~FakePasteboard() = default;
FakeSystemEvents::~FakeSystemEvents() = default;
FakeUpdateController::~FakeUpdateController() = default;
FixedTextMeasurer::~FixedTextMeasurer() = default;
InMemoryDefaults::~InMemoryDefaults() = default;
RecordingAlerts::~RecordingAlerts() = default;
RecordingWorkspace::~RecordingWorkspace() = default;

} // namespace zindle::test
