#pragma once
// Test-only side channel of the scriptable fake transport "qelbclpicott.plugin".
//
// Script (JSON):
// {
//   "initFails": false,                 // Initialize answers null
//   "steps": [                          // consumed one per SendCommand, in order
//     { "times": 1,                     // the step serves this many commands
//       "code": 0,                      // transport code returned
//       "bidi": true,                   // written to the bidirectional flag
//       "answers": [ {"params": PARAMS, "appData": "text"} ],
//       "callbacks": [ {"kind": 2, "answer": {"params": ...} | null} ],
//       "stopCode": 9 }                 // returned when a callback answers non-zero
//   ],
//   "default": STEP,                    // when the steps are used up (default: one OK answer)
//   "xmlCode": 0,                       // code of CreateXMLfromCmdSpec
//   "xmlSize": 18446744073709551615     // size its size query reports (default: the real one)
// }
// PARAMS: an object {name: "value" | {"value": "...", "attrs": {...}, "children": PARAMS}} or an
// array of {"name", "value", "attrs", "children"}; names keep their order.
//
// Record (JSON): {"initialize": [...], "commands": [...], "callbackResults": [...],
//   "terminated": n, "openHandles": n, "outstandingAnswers": n, "badFrees": n, "frees": n,
//   "xmlCalls": n}

extern "C" {
int fakePicottSetScript(const char* json);  // 0, or -1 when the script does not parse
const char* fakePicottRecord();             // valid until the next call
void fakePicottReset();
}
