// zindle-driver --storage DIR [--storage-key HEX] [--bundle-id ID] [--memos N]
//               [--protection-key HEX] [--protected-memos N] [--login-password PW]
//               [--protection-unavailable]
//
// DIR is the data folder (the store is DIR/Tindlebox). With --storage-key the fake
// keychain holds those 32 bytes as the storage key, under the service the launch
// chooses for the bundle identifier; --memos N then starts the store with the memo
// cards "memo-1" to "memo-N". --protection-key puts 32 bytes in the keychain as the
// protection key; --protected-memos N adds the protected memos "secret-1" to
// "secret-N" (sealed under the protection key when one is given, else of the older
// unsealed kind); --login-password sets the password the authenticator accepts;
// --protection-unavailable takes away what protected cards need. Reads JSON lines
// on stdin:
//   {"op":"post","id":N,"message":{...},"frame":"main"|"sub","url":"..."}
//       (frame and url default to the top frame of the expected page; in the
//       message any string "$epoch" is the current state epoch,
//       {"$repeat":TEXT,"times":N} the text N times, {"$concat":[...]} its strings
//       joined, {"$numbered":PREFIX,"count":N} the list PREFIX1 ... PREFIXN,
//       {"$groupID":NAME} the id of the stored group of that name)
//   {"op":"advance","seconds":S}   {"op":"state"}   {"op":"quit"}
//   {"op":"pasteboard"} or {"op":"pasteboard","bytes":true}
//   {"op":"application","active":B,"hidden":B}   (either key may be left out)
//   {"op":"panel","do":"miniaturize"|"deminiaturize"|"close"|"show"}
//   {"op":"authenticate","password":PW} or {"op":"authenticate","cancel":true}
//       (the user at the password dialog)
//   {"op":"io","hold":B}   (true keeps storage work queued until false)
//   {"op":"protectedKey","reason":TEXT}   (a feature asks for the protection key)
//   {"op":"openWindow","card":{...},"editing":B,"isNew":B,"lifetime":S,"attachment":TEXT}
//       (a card window opened as a presenter would, registered under a new token)
//   {"op":"windows"}   (the registered card windows)
//   {"op":"window","index":N,"do":"copy"|"export"|"source"|"close"|"select","text":T}
//       (the user in the Nth window: its buttons, its close box, or selecting T and
//       pressing Ctrl+C)
// "application" tells the controller when the application becomes or stops being
// active. Writes JSON lines on stdout:
//   {"reply":N,"result":...} or {"reply":N,"error":"..."}, {"event":NAME,"detail":...},
//   {"state":...,"epoch":"..."}, {"alert":"..."}, {"script":"..."} for any other
//   script the page is asked to run, {"pasteboard":TEXT|null,"changeCount":N} or
//   {"pasteboardBytes":N,"changeCount":N}, {"authentication":"asked","reason":...},
//   {"authentication":"retry"} after a wrong password, {"authentication":"closed"},
//   {"protectedKey":HEX} or {"protectedKeyError":TEXT}, {"window":TOKEN},
//   {"windows":[{token,cardID,mode,title,buttons,body,remaining}]},
//   {"windowAction":NAME,"token":TOKEN}, {"windowCopy":TEXT}, {"windowClosed":TOKEN}.
// A failed launch prints its alert and exits 1; a malformed line exits 2.
#include "driver.h"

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
    } else if (flag == "--memos") {
      options.memos = std::atoi(value.c_str());
    } else if (flag == "--protection-key") {
      options.protectionKeyHex = value;
    } else if (flag == "--protected-memos") {
      options.protectedMemos = std::atoi(value.c_str());
    } else if (flag == "--login-password") {
      options.loginPassword = value;
    } else {
      std::cerr << "zindle-driver: unknown option " << flag << "\n";
      return 2;
    }
  }
  if (!storageGiven) {
    std::cerr << "usage: zindle-driver --storage DIR [--storage-key HEX] [--bundle-id ID] "
                 "[--memos N] [--protection-key HEX] [--protected-memos N] "
                 "[--login-password PW] [--protection-unavailable]\n";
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
