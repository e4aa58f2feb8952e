#!/usr/bin/env node
// Runs DOS command lines in the DOSBox or DOSBox-X of the npm package
// `emulators` (js-dos 8, WebAssembly), headless under node, over copies of
// host folders as DOS drives.
//
//   node run.mjs --dos dosbox|dosbox-x [--drive C=DIR ...] [--copy NAME=DIR ...]
//                [--timeout SECONDS] [--cycles N] [--copy-on-timeout]
//                [--memory-drivers] -- LINE...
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
// otherwise, for speed.
//
// The end is seen on the console, never by reading a file: the runner's own
// last line echoes a token that nothing else knows, and only then are the
// files read (DOSBox-X traps when its files are read while DOS still runs).
// No sleep of the emulator is let into a command of the shell, where it
// would trap (shell_guard.mjs). A loop in a batch file itself never gives
// node its turn, so only the caller's own time limit ends it.
//
// Exit status:
//   0  every line ran and the folders were copied back
//   2  a usage or host fault (bad arguments, a folder that cannot be read or
//      written, the package not installed): nothing ran
//   3  the lines did not end within the time limit; the folders are left as
//      they were, or with --copy-on-timeout hold what DOS had done by then
//      (the emulator paused first: a run that hangs on purpose)
//   4  the emulator itself failed (a WebAssembly trap such as "table index is
//      out of bounds", or the emulator stopped before the lines ended); the
//      folders are left as they were. A run that ends in 4 may be tried
//      again.
import { randomBytes } from "node:crypto";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { applyChanges, readChanges, readFolder } from "./drive.mjs";
import { guardShellCommands } from "./shell_guard.mjs";
import { zipFolders } from "./zip.mjs";

const DONE = 0;
const USAGE = 2;
const TIMEOUT = 3;
const FAULT = 4;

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
  const args = { dos: "", folders: [], timeout: 60, cycles: 0, copyOnTimeout: false, drivers: false, lines: [] };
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

// Starts the emulator. Settles with { ci, ended: true } once the token is on
// the console, with { ci, ended: false } when the lines' time is up (counted
// from the start of DOS, not of node), and fails with FAULT when the
// emulator does.
function runUntilToken(emulators, args, zip, token) {
  return new Promise((resolve, reject) => {
    let tail = "";
    let settled = false;
    let timer = setTimeout(() => fault(`it did not start within ${kStartSeconds} s`), kStartSeconds * 1000);
    const settle = (fn, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      fn(value);
    };
    const fault = (what) => settle(reject, new Failure(FAULT, `emulator fault: ${what}`));
    const ends = new RegExp(`(^|[\\r\\n])${token}[\\r\\n]`);
    const start = args.dos === "dosbox-x" ? emulators.dosboxXNode : emulators.dosboxNode;
    start
      .call(emulators, [zip, dosboxConf(args, token)])
      .then((ci) => {
        if (settled) return;
        clearTimeout(timer);
        timer = setTimeout(() => settle(resolve, { ci, ended: false }), args.timeout * 1000);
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
          if (ends.test(tail)) settle(resolve, { ci, ended: true });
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

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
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

// The emulator hands its files back in the time it was given to run.
const kCopyBackSeconds = 30;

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
  const { ci, ended } = await runUntilToken(emulators, args, zipFolders(folders), token);
  if (!ended && !args.copyOnTimeout) {
    throw new Failure(TIMEOUT, `the command lines did not end within ${args.timeout} s`);
  }
  if (!ended) {
    // DOS still runs: paused, and given a moment to stop, before its files
    // are read.
    ci.pause();
    await sleep(500);
  }
  // Every folder's changes are read before any is written, so that a fault
  // leaves the host as it was.
  const watchdog = setTimeout(
    () => end(FAULT, "emulator fault: it did not hand its files back"),
    kCopyBackSeconds * 1000,
  );
  const changes = [];
  for (const folder of folders) changes.push(await readChanges(ci, folder));
  clearTimeout(watchdog);
  folders.forEach((folder, i) => applyChanges(folder, changes[i]));
  // The emulator is left to end with node: once the folders are back, no
  // fault of its own may turn a finished run into one to try again.
  if (!ended) throw new Failure(TIMEOUT, `the command lines did not end within ${args.timeout} s; copied back`);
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
