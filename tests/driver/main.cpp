// zindle-driver --storage DIR [--storage-key HEX] [--bundle-id ID] [--memos N]
//               [--clips N] [--protection-key HEX] [--protected-memos N] [--login-password PW]
//               [--protection-unavailable] [--legacy-protected-memos] [--legacy-key HEX]
//               [--default KEY=VALUE]... [--screen X,Y,W,H]... [--update-host HOST]
//               [--state-log FILE]
//
// DIR is the data folder (the store is DIR/Tindlebox). With --storage-key the fake
// keychain holds those 32 bytes as the storage key, under the service the launch
// chooses for the bundle identifier; --memos N then starts the store with the memo
// cards "memo-1" to "memo-N", and --clips N with the clipboard history "clip-1" to
// "clip-N" (texts "글 1" to "글 N", newest first). --protection-key puts 32 bytes in the keychain
// as the protection key; --protected-memos N adds the protected memos "secret-1" to "secret-N"
// (sealed under the protection key when one is given, else of the older unsealed kind);
// --login-password sets the password the authenticator accepts;
// --protection-unavailable takes away what protected cards need;
// --legacy-protected-memos leaves the protected memos unsealed beside the key, as an
// older store holds them. --legacy-key puts
// the release build's storage key, which older storage folders are sealed under,
// into the keychain (on a release build it is the storage key itself). --default puts
// a number under KEY in the user defaults before the launch ("orbX", "orbY"); each
// --screen adds a work area (the first is the main screen) in place of the one
// 1440 x 875 screen. --state-log writes to FILE the store's sanitized state text, as
// "N TEXT", whenever it differs from the last written as output line N is printed
// (run_scenario.py's "<state>"). Reads JSON lines on stdin:
//   {"op":"post","id":N,"message":{...},"frame":"main"|"sub","url":"..."}
//       (frame and url default to the top frame of the expected page; in the
//       message any string "$epoch" is the current state epoch,
//       {"$repeat":TEXT,"times":N} the text N times, {"$concat":[...]} its strings
//       joined, {"$numbered":PREFIX,"count":N} the list PREFIX1 ... PREFIXN,
//       {"$groupID":NAME} the id of the stored group of that name, "$previousEpoch"
//       the epoch before the store was last replaced, {"$nest":N} N arrays each
//       holding the next, {"$now":MS} the wall clock in milliseconds since 1970
//       plus MS)
//   {"op":"advance","seconds":S}   {"op":"state"}   {"op":"quit"}
//   {"op":"pasteboard"} or {"op":"pasteboard","bytes":true}
//   {"op":"pasteboard","foreign":TEXT|null,"types":[...]}   (another application
//       copies TEXT, or content without text (null), offered as the types given,
//       by default "UTF8_STRING" for a text and none for null, which empties it;
//       the pasteboard answers reads as soon as the driver settles)
//   {"op":"paste","focus":"panel"|"cardWindow"}   (Ctrl+V; the focus, when given,
//       moves first)
//   {"op":"application","active":B,"hidden":B}   (either key may be left out)
//   {"op":"panel","do":"miniaturize"|"deminiaturize"|"close"|"show"}
//   {"op":"authenticate","password":PW} or {"op":"authenticate","cancel":true}
//       (the user at the password dialog)
//   {"op":"sheets"}   the open sheets; {"op":"sheet","answer":"ok"|"cancel","path":P,
//       "content":T} or {"op":"sheet","button":N} answers the one begun last
//       ("$tmp/..." paths name the driver's scratch folder)
//   {"op":"file","path":P}   its mode, size, SHA-256 and ACL entries, or null
//   {"op":"fileCard","id":ID,"path":P}   an ordinary file card of that file, bookmarked
//   {"op":"fs","do":"write"|"remove","path":P,"text":T}   {"op":"workspace"}   the files
//       shown in the file manager and the addresses opened since the last look
//   {"op":"io","hold":B}   (true keeps storage work queued until false) or
//       {"op":"io"}   (runs the storage work queued so far, held or not)
//   {"op":"protectedKey","reason":TEXT}   (a feature asks for the protection key)
//   {"op":"openWindow","card":{...},"editing":B,"isNew":B,"lifetime":S,"attachment":TEXT}
//       (a card window opened as a presenter would, registered under a new token)
//   {"op":"windows"}   (the registered card windows)
//   {"op":"window","index":N,"do":"copy"|"export"|"source"|"close"|"select"|"save",
//       "text":T,"title":T,"protect":B}   (the user in the Nth window: its buttons,
//       its close box, selecting T and pressing Ctrl+C, or typing and saving)
//   {"op":"legacyFolder","path":PATH,"fixture":"realistic"|"memos"|"numbered:N"}
//       (an older storage folder sealed under --legacy-key; PATH is below DIR)
//   {"op":"importLegacy","folder":PATH|null}   the import's menu action; a chooser it
//       opens is answered with PATH (below DIR), or cancelled with null, or left open
//       when "folder" is left out, for {"op":"chooser","folder":PATH|null} to answer
//   {"op":"orb"} or {"op":"orb","do":"click"|"rightClick"|"press"|"drag","to":[x,y]}
//   {"op":"screens"} or {"op":"screens","frames":[[x,y,w,h],...]}
//   {"op":"defaults"}   {"op":"sounds"}   {"op":"glass"}
//   {"op":"terminate"}   a quit request; the reply prints when it comes
//   {"op":"page","quit":false|true|"false"|0|"missing"|"throw"|"promise","after":S}
//       how the page answers the quit and update questions from now on (false at
//       once until told otherwise)
//   {"op":"page","remask":true|false|"missing"|"throw"|"promise"}   how the page
//       answers quovinRemaskReads from now on (true until told otherwise)
//   {"op":"shield"}   whether the privacy shield covers the page
//   {"op":"system","event":"sleep"|"wake"|"screenLock"|"screenUnlock"|
//       "sessionResign"|"sessionActive","active":B,"locked":B}   (the session's
//       state, when given, is set first)
//   {"op":"clips"}   (the stored clipboard history)
//   {"op":"menus"}   {"op":"menu","item":TITLE}   (the status menu's item, else the
//       main menu's)
//   {"op":"notifications"}   the pending notification requests and those shown
//       since the last look; {"op":"notifications","server":B} whether a
//       notification server answers; {"op":"notifications","click":ID} a click on
//       the notification shown under ID
//   {"op":"clock","seconds":S}   the wall clock alone moves by S (back when negative)
//   {"op":"http"}   the requests made so far (waiting, answered or cancelled);
//       {"op":"http","answer":{"status":N,"contentLength":N,"body":TEXT|JSON,
//       "chunks":[TEXT...],"error":TEXT}} answers the oldest waiting one (200 and
//       no body unless given)
//   {"op":"update","do":"check"|"found"|"postpone"|"abort"|"finish"}   (with
//       --update-host: the update engine's part, see Driver::update)
// "application" tells the controller when the application becomes or stops being
// active. Writes JSON lines on stdout:
//   {"reply":N,"result":...} or {"reply":N,"error":"..."}, {"event":NAME,"detail":...},
//   {"state":...,"epoch":"..."}, {"alert":"..."}, {"script":"..."} for any other
//   script the page is asked to run, {"pasteboard":TEXT|null,"changeCount":N,
//   "concealed":B} or {"pasteboardBytes":N,"changeCount":N,"concealed":B},
//   {"authentication":"asked","reason":...},
//   {"authentication":"retry"} after a wrong password, {"authentication":"closed"},
//   {"protectedKey":HEX} or {"protectedKeyError":TEXT}, {"chooser":MESSAGE} when a
//   chooser opens, {"orb":{...}}, {"screens":[...]}, {"defaults":{...}},
//   {"sounds":{"log","playing","volume"}}, {"glass":[...]}, {"terminateReply":B},
//   {"menus":{"main","status","launcher","launcherShown","pastes"}}, {"window":TOKEN},
//   {"clips":[TEXT...],"autoCapture":B,"revision":N},
//   {"update":{...}},
//   {"windows":[{token,cardID,mode,title,buttons,body,remaining}]},
//   {"windowAction":NAME,"token":TOKEN}, {"windowCopy":TEXT}, {"windowClosed":TOKEN},
//   {"windowMessage":TEXT} when a save in a card window failed,
//   {"remask":[{"id","leaseID"}...]} when the page is asked to re-mask,
//   {"shield":B}.
// A failed launch prints its alert and the yes to its quit and exits 1; a malformed
// line exits 2.
#include "driver.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  zindle::test::DriverOptions options;
  bool storageGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--protection-unavailable") {
      options.protectionUnavailable = true;
      continue;
    }
    if (flag == "--legacy-protected-memos") {
      options.legacyProtectedMemos = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::cerr << "zindle-driver: " << flag << " needs a value\n";
      return 2;
    }
    const std::string value = argv[++i];
    if (flag == "--storage") {
      options.storage = value;
      storageGiven = true;
    } else if (flag == "--storage-key") {
      options.storageKeyHex = value;
    } else if (flag == "--bundle-id") {
      options.bundleId = value;
    } else if (flag == "--update-host") {
      options.updateHost = value;
    } else if (flag == "--state-log") {
      options.stateLog = value;
    } else if (flag == "--memos") {
      options.memos = std::atoi(value.c_str());
    } else if (flag == "--clips") {
      options.clips = std::atoi(value.c_str());
    } else if (flag == "--protection-key") {
      options.protectionKeyHex = value;
    } else if (flag == "--protected-memos") {
      options.protectedMemos = std::atoi(value.c_str());
    } else if (flag == "--login-password") {
      options.loginPassword = value;
    } else if (flag == "--legacy-key") {
      options.legacyKeyHex = value;
    } else if (flag == "--default") {
      const auto equals = value.find('=');
      if (equals == std::string::npos) {
        std::cerr << "zindle-driver: --default takes KEY=VALUE\n";
        return 2;
      }
      const std::string key = value.substr(0, equals);
      const std::string text = value.substr(equals + 1);
      char* end = nullptr;
      const double number = std::strtod(text.c_str(), &end);
      if (!text.empty() && end && *end == '\0')
        options.defaults[key] = number;
      else
        options.textDefaults[key] = text;
    } else if (flag == "--screen") {
      zindle::Rect r;
      if (std::sscanf(value.c_str(), "%lf,%lf,%lf,%lf", &r.x, &r.y, &r.width, &r.height) != 4) {
        std::cerr << "zindle-driver: --screen takes X,Y,W,H\n";
        return 2;
      }
      if (!options.screens)
        options.screens.emplace();
      options.screens->push_back(r);
    } else {
      std::cerr << "zindle-driver: unknown option " << flag << "\n";
      return 2;
    }
  }
  if (!storageGiven) {
    std::cerr << "usage: zindle-driver --storage DIR [--storage-key HEX] [--bundle-id ID] "
                 "[--memos N] [--clips N] [--protection-key HEX] [--protected-memos N] "
                 "[--login-password PW] [--protection-unavailable] [--legacy-protected-memos] "
                 "[--legacy-key HEX]\n";
    return 2;
  }

  try {
    zindle::test::Driver driver(options, std::cout);
    if (!driver.launch())
      return 1;
    return driver.run(std::cin);
  } catch (const std::exception& e) {
    std::cerr << "zindle-driver: " << e.what() << "\n";
    return 2;
  }
}
