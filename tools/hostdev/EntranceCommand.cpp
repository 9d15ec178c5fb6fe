/*
 * Turns the command line of the entrance subcommand into a running server. The steps depend on
 * each other: options are checked first, then the settings are loaded, the scenario is read, and
 * only then is the server built from both and handed over for binding and serving. Each failure
 * ends the run before a port is bound, so a caller that sees the listening line knows that the
 * settings and the scenario were accepted. The exit code tells a wrong command line (2) from a
 * failed setup (1).
 */
#include <iostream>
#include <optional>

#include "Commands.h"
#include "EntranceServer.h"
#include "Options.h"
#include "ServerSupport.h"
#include "host/config/Settings.h"

namespace hostdev {

// The text is a raw string, so the JSON samples need no escapes. It ends at the first closing
// parenthesis that is directly followed by a double quote, so the help itself must not contain
// that pair.
void PrintEntranceHelp() {
    std::cout << R"(hostdev entrance --port P --scenario FILE [--settings FILE] [--log FILE]

A local entrance server on 127.0.0.1:P (P = 0 picks a free port). Its first line of output is
"listening on 127.0.0.1:PORT". It serves POST /interface with the body "data=" followed by the
signed request {"action":...,"data":{...},"sign":"..."}, verifies every request's signature
with [keys] entrance_sign_key of the settings (a bad one is answered
{"ret":0,"msg":"sign error"}), answers from the scenario and signs its answers with the same
rule. SIGINT or SIGTERM stop it.

Options:
  --port P          the port to listen on (0: any free port)
  --scenario FILE   the answers (below)
  --settings FILE   the deployment settings (default config/settings.toml when present,
                    otherwise the built-in development settings)
  --log FILE        also append one JSON line per request:
                    {"n":1,"action":"version","signOk":true,"step":1,"request":{...}}

Every request is printed as one line:
  request N action=ACTION sign=ok|bad step=K body=REQUEST

Scenario file: a JSON object with one list of steps per action. Requests of an action take the
steps in turn; after the last step the last one repeats. An action without steps is answered
{"ret":0,"msg":"no answer for action ..."}.

  {
    "version": [ STEP, ... ],
    "gateway": [ STEP, ... ]
  }

STEP members (all optional):
  "ret"         number, default 1. Non-zero: the signed answer {"ret":R,"sign":S,"data":DATA};
                0: the failure {"ret":0,"msg":MSG,"code":CODE}
  "data"        any JSON: the answer's data (default {})
  "msg"         text of a failure
  "code"        code of a failure ("dialog": the host shows msg and quits)
  "httpStatus"  number 100..599: answer with this status and the body "fault" (or "body")
  "badSign"     true: the answer carries a wrong signature
  "delayMs"     number: wait this many milliseconds first (the host waits about 3000)
  "close"       true: break the connection off after the headers, without the answer
  "body"        text: send exactly this body, unsigned
  "bodyBytes"   number: send a generated body of this many bytes (a success answer's start,
                then filler), made while it is sent: for answers larger than a client takes
  "chunked"     true: send the "bodyBytes" body without a Content-Length

The data of a "version" answer:
  "status"        1 current, 2 closed, 3 new installer package, 4 resources to download
  "notice"        text shown to the user (any status)
  "ip", "port"    a log monitor to report to (any status)
  "cfgData"       text stored as constantCfgData.dat (statuses 1 and 4)
  "cfgVer", "dbVer", "resVer"   numbers; "clientVerStr" text (statuses 1 and 4)
  "tester"        1 marks the device as a tester (status 1)
  "fileUrl"       address of the new package (status 3)
  "installFile"   {"size":N,"urlPath":"...","path":"...","name":"...","crc":N} (status 3)
  "resDatas"      [{"size":N,"urlPath":"...","path":"...","name":"...","crc":N,"isCfg":0}]
                  (status 4)
The data of a "gateway" answer: {"tag":N,"ip":"127.0.0.1","port":N}; a failure with
"code":"dialog" makes the host show "msg".

Example:
  {
    "version": [
      {"httpStatus": 500},
      {"data": {"status": 1, "notice": "", "cfgVer": 1, "dbVer": 1, "resVer": 1,
                "clientVerStr": "1.0.1", "tester": 0}}
    ],
    "gateway": [
      {"ret": 0, "msg": "busy"},
      {"data": {"tag": 1, "ip": "127.0.0.1", "port": 40001}}
    ]
  }
)";
}

// Asking for help wins over missing options, because it is tested before the required ones. After
// the setup the result is whatever ServeBoundUntilSignal returns.
int RunEntrance(const std::vector<std::string>& args) {
    Options options("entrance", {"--port", "--scenario", "--settings", "--log"});
    if (!options.Parse(args)) return 2;
    if (options.help()) {
        PrintEntranceHelp();
        return 0;
    }
    // The optional keeps "not given" apart from port 0, which is a valid request for any free
    // port.
    std::optional<int> port;
    if (!options.Port("--port", port)) return 2;
    const std::string scenarioFile = options.Get("--scenario");
    const std::string settingsFile = options.Get("--settings");
    const std::string logFile = options.Get("--log");
    if (!port || scenarioFile.empty()) {
        options.Fail("--port and --scenario are required");
        return 2;
    }
    // This has to come before the server is built: the signing key is read from
    // Settings::Instance() below and handed over as a string, so settings loaded later would not
    // reach the server.
    if (!LoadSettings(settingsFile)) return 1;
    std::string error;
    auto scenario = EntranceScenario::Load(scenarioFile, error);
    if (!scenario) {
        std::cerr << "hostdev entrance: " << error << "\n";
        return 1;
    }

    // The scenario is moved into the server; the local optional must not be read after this.
    EntranceServer server(std::move(*scenario), host::Settings::Instance().keys.entrance_sign_key,
                          std::cout);
    // The log is opened before serving starts, so that a path that cannot be written ends the
    // command instead of losing the lines of the first requests.
    if (!logFile.empty() && !server.SetLogFile(logFile)) {
        std::cerr << "hostdev entrance: cannot open the log file " << logFile << "\n";
        return 1;
    }
    return ServeBoundUntilSignal("entrance", server, *port);
}

}  // namespace hostdev
