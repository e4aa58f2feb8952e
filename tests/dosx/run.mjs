#!/usr/bin/env node
// Runs DOS command lines in the DOSBox or DOSBox-X of the npm package
// `emulators` (js-dos 8, WebAssembly), headless under node, over copies of
// host folders as DOS drives.
//
//   node run.mjs --dos dosbox|dosbox-x [--drive C=DIR ...] [--copy NAME=DIR ...]
//                [--timeout SECONDS] [--cycles N] [--copy-on-timeout]
//                [--until NAME/PATH[=TEXT] ...] [--memory-drivers] -- LINE...
//
// Each DIR is copied whole into the emulator: a --drive as the folder named
// by its letter, mounted as that drive before the first LINE; a --copy as
// the folder NAME, which the LINEs mount themselves (`mount c NAME`), so that
// one start can run several sets of drives in turn. The LINEs run in order
// as the startup batch (a batch file must be started with CALL to come
// back). When they have all run, every file that DOS created, changed,
// renamed or deleted is put the same way in its DIR, and nothing else there
// is touched. DOS's console text is printed on standard output; what went
// wrong, on standard error. --memory-drivers turns XMS, EMS and UMB on, as
// DOSBox has them by default (and the serial ports off); they are off
// otherwise, for speed. --until names a file of a folder (NAME/PATH, as the
// emulator spells it, and the TEXT it must hold): lines that hang on purpose
// end once every --until holds, and what DOS had done by then is copied.
//
// The end is seen on the console: the runner's own last line echoes a token
// that nothing else knows. The files are read from the emulator's own file
// system in JavaScript (drive.mjs), while the emulator waits for the runner,
// and it never runs again: after the token; at the time limit; once the
// --until files hold. No sleep of the emulator is let into a command of the
// shell, where it would trap (shell_guard.mjs), so a program that IF started
// and that never returns gives node no turn: the runner then looks at the
// time and the --until files at each of the emulator's calls, which go on.
// A loop in a batch file itself makes no call in the DOSBox (DOSBox-X still
// calls), and only the caller's own time limit ends it there.
//
// Exit status:
//   0  every line ran and the folders were copied back
//   2  a usage or host fault (bad arguments, a folder that cannot be read or
//      written, the package not installed): nothing ran
//   3  the lines did not end within the time limit; the folders are left as
//      they were, or with --copy-on-timeout (or --until) hold what DOS had
//      done by then
//   4  the emulator itself failed (a WebAssembly trap such as "table index is
//      out of bounds", or the emulator stopped before the lines ended); the
//      folders are left as they were. A run that ends in 4 may be tried
//      again.
//   5  every --until held before the lines ended (lines that hang on
//      purpose): the folders hold what DOS had done by then
import { randomBytes } from "node:crypto";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { applyChanges, emulatorFs, readChanges, readEmulatorFile, readFolder } from "./drive.mjs";
import { guardShellCommands } from "./shell_guard.mjs";
import { zipFolders } from "./zip.mjs";

const DONE = 0;
const USAGE = 2;
const TIMEOUT = 3;
const FAULT = 4;
const STOPPED = 5;

const here = path.dirname(fileURLToPath(import.meta.url));

// What the emulator reports when its WebAssembly traps or its backend dies.
const faultPattern =
  /Backend crashed|RuntimeError|table index is out of bounds|memory access out of bounds|unreachable|null function|\[panic\]/;

class Failure extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

function parseArgs(argv) {
  const args = { dos: "", folders: [], timeout: 60, cycles: 0, copyOnTimeout: false, drivers: false, until: [], lines: [] };
  const folder = (arg, text, pattern, mounted) => {
    const match = pattern.exec(text);
    if (!match) throw new Failure(USAGE, `${arg} takes ${mounted ? "LETTER=DIR, a letter from A to Y" : "NAME=DIR, NAME of letters and digits"}`);
    args.folders.push({ name: match[1].toUpperCase(), dir: path.resolve(match[2]), mounted });
  };
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Failure(USAGE, `${arg} needs a value`);
      return argv[++i];
    };
    if (arg === "--") {
      args.lines = argv.slice(i + 1);
      break;
    } else if (arg === "--dos") {
      args.dos = value();
    } else if (arg === "--drive") {
      folder(arg, value(), /^([A-Ya-y])=(.+)$/, true);
    } else if (arg === "--copy") {
      folder(arg, value(), /^([A-Za-z0-9]{1,8})=(.+)$/, false);
    } else if (arg === "--copy-on-timeout") {
      args.copyOnTimeout = true;
    } else if (arg === "--until") {
      const match = /^([A-Za-z0-9]{1,8})\/([^=]+)(?:=(.*))?$/s.exec(value());
      if (!match) throw new Failure(USAGE, "--until takes NAME/PATH or NAME/PATH=TEXT");
      args.until.push({ name: match[1].toUpperCase(), rel: match[2], text: match[3] ?? "" });
    } else if (arg === "--memory-drivers") {
      args.drivers = true;
    } else if (arg === "--timeout") {
      args.timeout = Number(value());
    } else if (arg === "--cycles") {
      args.cycles = Number(value());
    } else {
      throw new Failure(USAGE, `unknown argument ${arg}`);
    }
  }
  if (args.dos !== "dosbox" && args.dos !== "dosbox-x") throw new Failure(USAGE, "--dos is dosbox or dosbox-x");
  if (!(args.timeout > 0)) throw new Failure(USAGE, "--timeout takes a number of seconds above 0");
  if (!Number.isInteger(args.cycles) || args.cycles < 0) throw new Failure(USAGE, "--cycles takes a whole number");
  if (new Set(args.folders.map((f) => f.name)).size !== args.folders.length) {
    throw new Failure(USAGE, "a folder or drive is named twice");
  }
  if (args.lines.length === 0) throw new Failure(USAGE, "no command line after --");
  for (const until of args.until) {
    if (!args.folders.some((f) => f.name === until.name)) throw new Failure(USAGE, `--until names no folder ${until.name}`);
  }
  for (const line of args.lines) {
    if (/[\r\n]/.test(line)) throw new Failure(USAGE, "a command line holds a line break");
  }
  return args;
}

function loadEmulators() {
  const require = createRequire(path.join(here, "package.json"));
  try {
    require("emulators");
  } catch (error) {
    throw new Failure(USAGE, `the npm package emulators is not installed (npm ci in ${here}): ${error.message}`);
  }
  const emulators = globalThis.emulators;
  emulators.pathPrefix = path.join(path.dirname(require.resolve("emulators")), "/");
  return emulators;
}

// What the guard of the emulator's sleeps saw (shell_guard.mjs).
let guarded = null;

// The settings of a quick headless run; fixed cycles unless told otherwise,
// since DOSBox-X traps more often at cycles=max.
function dosboxConf(args, token) {
  const cycles = args.cycles > 0 ? `fixed ${args.cycles}` : args.dos === "dosbox-x" ? "fixed 30000" : "max";
  const lines = [
    "[sdl]",
    "output=surface",
    "autolock=false",
    "[dosbox]",
    "memsize=4",
    "[cpu]",
    `cycles=${cycles}`,
    "[mixer]",
    "nosound=true",
    "[speaker]",
    "pcspeaker=false",
    "[midi]",
    "mpu401=none",
    "mididevice=none",
    "[dos]",
    `xms=${args.drivers}`,
    `ems=${args.drivers}`,
    `umb=${args.drivers}`,
    "keyboardlayout=none",
    ...(args.drivers ? ["[serial]", "serial1=disabled", "serial2=disabled"] : []),
    "[autoexec]",
  ];
  for (const folder of args.folders.filter((f) => f.mounted)) {
    lines.push(`mount ${folder.name.toLowerCase()} ${folder.name}`);
  }
  lines.push(...args.lines, `echo ${token}`);
  return lines.join("\n") + "\n";
}

// Console text without the colour and cursor sequences the shell sends.
function plain(text) {
  return text.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, "");
}

// The emulator starts within this, or it counts as its fault; once started,
// it is never silent for as long.
const kStartSeconds = 60;
const kSilentSeconds = 10;

// How often the runner looks at the time and the --until files while the
// emulator calls, at most.
const kLookMs = 25;

// Whether every --until file holds its text in the emulator's copy.
function untilHolds(efs, until) {
  return until.every(({ name, rel, text }) => {
    const bytes = readEmulatorFile(efs, name, rel);
    return bytes !== null && bytes.toString("latin1").includes(text);
  });
}

// The emulator's own object (Emscripten's Module), caught as the build
// makes it, so that its file system can be read before node has handed the
// runner the emulator: a quick DOS reaches a hang before node's next turn.
async function catchModule(emulators, dos) {
  const modules = await emulators.wasmModules();
  const wasm = await (dos === "dosbox-x" ? modules.dosboxx() : modules.dosbox());
  const caught = { module: null };
  const instantiate = wasm.instantiate;
  wasm.instantiate = function (module, ...rest) {
    caught.module = module;
    return instantiate.call(this, module, ...rest);
  };
  return caught;
}

// Starts the emulator. Settles with its ci once the token is on the
// console, and fails with FAULT when the emulator does. When the lines'
// time is up (counted from the emulator's first call, as DOS starts), or
// every --until holds, it calls stopEarly(status, why) at once, from inside
// a call of the emulator; that never returns.
function runUntilToken(emulators, args, zip, token, caught, stopEarly) {
  return new Promise((resolve, reject) => {
    let tail = "";
    let settled = false;
    const timer = setTimeout(() => fault(`it did not start within ${kStartSeconds} s`), kStartSeconds * 1000);
    const settle = (fn, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      fn(value);
    };
    const fault = (what) => settle(reject, new Failure(FAULT, `emulator fault: ${what}`));
    let deadline = 0;
    let looked = 0;
    guarded.onCall = () => {
      const now = Date.now();
      if (settled || now - looked < kLookMs) return;
      looked = now;
      if (deadline === 0) deadline = now + args.timeout * 1000;
      const efs = caught.module?.FS;
      if (now >= deadline) {
        settle(() => stopEarly(TIMEOUT, `the command lines did not end within ${args.timeout} s`));
      } else if (args.until.length > 0 && efs && untilHolds(efs, args.until)) {
        settle(() => stopEarly(STOPPED, "every --until held"));
      }
    };
    const ends = new RegExp(`(^|[\\r\\n])${token}[\\r\\n]`);
    const start = args.dos === "dosbox-x" ? emulators.dosboxXNode : emulators.dosboxNode;
    start
      .call(emulators, [zip, dosboxConf(args, token)])
      .then((ci) => {
        if (settled) return;
        clearTimeout(timer);
        if (!caught.module?.FS) {
          settle(reject, new Failure(USAGE, "this build of emulators shows no file system: DOS's files cannot be read"));
          return;
        }
        // An emulator that trapped inside a timer of its own may go quiet
        // without a word: no call at all for seconds is its fault too.
        const alive = setInterval(() => {
          if (settled) clearInterval(alive);
          else if (guarded.lastCall > 0 && Date.now() - guarded.lastCall > kSilentSeconds * 1000) {
            fault(`it has been silent for ${kSilentSeconds} s`);
          }
        }, 1000);
        const events = ci.events();
        events.onStdout((message) => {
          const text = plain(message);
          process.stdout.write(text);
          tail = (tail + text).slice(-200);
          if (ends.test(tail)) settle(resolve, ci);
        });
        events.onMessage((type, ...parts) => {
          const text = parts.join(" ");
          if (type === "error" && faultPattern.test(text)) fault(text);
        });
        events.onExit(() => fault("the emulator stopped before the command lines ended"));
      })
      .catch((error) => fault(describe(error)));
  });
}

const describe = (error) => String(error && error.stack ? error.stack : error);

// Ends the run with `status`, whatever is still pending.
function end(status, message) {
  if (message) process.stderr.write(`run.mjs: ${message}\n`);
  process.exit(status);
}

// An error that reaches no handler: the emulator's own (a trap surfaces as a
// RuntimeError from its WebAssembly) or this runner's.
function unhandled(error) {
  const text = describe(error);
  if (faultPattern.test(text)) end(FAULT, `emulator fault: ${text}`);
  end(USAGE, text);
}
process.on("uncaughtException", unhandled);
process.on("unhandledRejection", unhandled);

// Makes every folder hold what the emulator's copy holds. Every folder's
// changes are read before any is written, so that a fault leaves the host
// as it was.
function copyBack(caught, folders) {
  let changes;
  try {
    const efs = emulatorFs(caught.module);
    changes = folders.map((folder) => readChanges(efs, folder));
  } catch (error) {
    throw new Failure(FAULT, `emulator fault: its files cannot be read: ${describe(error)}`);
  }
  folders.forEach((folder, i) => applyChanges(folder, changes[i]));
}

// Ends a run whose lines did not end: at the time limit, the folders copied
// back only with --copy-on-timeout or --until; once every --until holds,
// copied back. Called while the emulator waits, and never returns.
function stopEarly(caught, args, folders, status, why) {
  try {
    if (status === TIMEOUT && !args.copyOnTimeout && args.until.length === 0) end(TIMEOUT, why);
    copyBack(caught, folders);
    end(status, `${why}; copied back`);
  } catch (error) {
    if (error instanceof Failure) end(error.status, error.message);
    unhandled(error);
  }
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const emulators = loadEmulators();
  // MIRVADEX_DOSX_UNGUARDED=1 lets every sleep through (bench/dosx.sh
  // measures what the guard keeps off).
  const keep = process.env.MIRVADEX_DOSX_UNGUARDED !== "1";
  guarded = guardShellCommands(emulators.pathPrefix, args.dos === "dosbox-x" ? "wdosbox-x" : "wdosbox", keep);
  if (keep && !guarded.keeping) process.stderr.write("run.mjs: this build names no shell command: sleeps inside one may trap\n");
  const folders = args.folders.map((folder) => {
    try {
      return { ...folder, entries: readFolder(folder.dir) };
    } catch (error) {
      throw new Failure(USAGE, `${folder.dir}: ${error.message}`);
    }
  });
  const token = "MVX" + randomBytes(6).toString("hex").toUpperCase();
  const caught = await catchModule(emulators, args.dos);
  await runUntilToken(emulators, args, zipFolders(folders), token, caught, (status, why) =>
    stopEarly(caught, args, folders, status, why),
  );
  // The emulator is left to end with node: once the folders are back, no
  // fault of its own may turn a finished run into one to try again.
  copyBack(caught, folders);
  process.stderr.write(`run.mjs: done; ${guarded.kept} sleep(s) kept from the shell's commands\n`);
  return DONE;
}

main().then(
  (status) => end(status),
  (error) => {
    if (error instanceof Failure) end(error.status, error.message);
    // A folder that cannot be written, say; or an emulator call that failed.
    unhandled(error);
  },
);
