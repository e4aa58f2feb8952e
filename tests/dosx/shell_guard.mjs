// Keeps the emulator from pausing inside a command of the shell (while a
// program started from an IF line runs, while CLS writes to the screen) or
// while the shell opens the file of a redirection.
//
// Both DOSBoxes of `emulators` give node its turn by Asyncify: the C++ stack
// is unwound at a sleep and wound up again afterwards. The shell's own
// commands (IF, CLS, ...) are not built for that: a sleep inside one (a
// program that IF started writes and closes a file, and DOS is asked the
// time in a nested run of the machine; CLS calls the video BIOS) winds up
// into the command again and traps: "table index is out of bounds", "null
// function or function signature mismatch", "unreachable". Measured with a
// per-drawing night, five programs started from IF lines: about half the
// runs of DOSBox-X trapped, and a third of those of DOSBox. Every sleep goes
// through one import of the emulator, syncSleep; this wraps it and lets a
// sleep through only when no command of the shell is on the stack. A sleep
// left out costs nothing but node's turn, which comes at the next one; a
// command that waits (PAUSE) then never gives node its turn, and the
// caller's own time limit ends the run.
import fs from "node:fs";
import path from "node:path";

// The numbers of the functions that no sleep may cross, from the symbol
// file beside the build: the shell's commands, and the opening of a file
// that the shell redirects to (seen trapping on a device such as COM1).
const kUnsleepable = /^(\d+):(DOS_Shell::CMD_[A-Z0-9_]+|DOS_OpenFileExtended|DOS_CreateFile)\(/gm;

function commandFunctions(dist, build) {
  const symbols = fs.readFileSync(path.join(dist, `${build}.js.symbols`), "utf8");
  return new Set([...symbols.matchAll(kUnsleepable)].map((match) => match[1]));
}

function onStack(functions) {
  const limit = Error.stackTraceLimit;
  Error.stackTraceLimit = Infinity;
  const stack = new Error().stack;
  Error.stackTraceLimit = limit;
  for (const match of stack.matchAll(/wasm-function\[(\d+)\]/g)) {
    if (functions.has(match[1])) return true;
  }
  return false;
}

// The emulator's syncSleep(ms, nonSkippable) sleeps when it is asked not to
// skip, or when 24 ms have passed since it last woke; this keeps a copy of
// that time, so that the stack is looked at only when a sleep is due.
const kSkippableMs = 24;

// `keep`: whether sleeps are kept out of the commands (false only to measure
// what that does). Every call is noted in counts.lastCall: a running
// emulator makes them many times a second, a dead one none; and each calls
// counts.onCall when set, the runner's one look at the emulator where node
// gets no turn (a program started from IF that never returns).
function guard(syncSleep, functions, counts, keep) {
  let woke = -Infinity; // unknown until the first sleep: every call is looked at
  let slept = false; // a sleep was let through; the next call winds it up
  let turned = false; // node has had its turn since
  const guarded = function (ms, nonSkippable) {
    counts.lastCall = Date.now();
    if (counts.onCall) counts.onCall();
    if (!keep) return syncSleep.call(this, ms, nonSkippable);
    if (slept && turned) {
      // The call that winds the sleep up: it must reach the emulator.
      slept = false;
      woke = Date.now();
      return syncSleep.call(this, ms, nonSkippable);
    }
    if (nonSkippable || Date.now() - woke >= kSkippableMs) {
      if (onStack(functions)) {
        ++counts.kept;
        return undefined;
      }
      slept = true;
      turned = false;
      setImmediate(() => {
        turned = true;
      });
    }
    return syncSleep.call(this, ms, nonSkippable);
  };
  return Object.assign(guarded, syncSleep);
}

// Wraps the emulator's syncSleep as its WebAssembly is instantiated. Returns
// { kept, lastCall, onCall }: the sleeps kept from the commands, when the
// emulator last called (0 before its first call), and a function of the
// caller's to call at each call (null until set). `keep` false, or a build
// that names no command (its symbol file differs), keeps nothing.
export function guardShellCommands(dist, build, keep = true) {
  const functions = commandFunctions(dist, build);
  const counts = { kept: 0, lastCall: 0, onCall: null, keeping: keep && functions.size > 0 };
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function (source, imports, ...rest) {
    for (const space of Object.values(imports ?? {})) {
      for (const [key, value] of Object.entries(space)) {
        if (typeof value === "function" && value.name === "syncSleep") space[key] = guard(value, functions, counts, counts.keeping);
      }
    }
    return instantiate.call(this, source, imports, ...rest);
  };
  return counts;
}
