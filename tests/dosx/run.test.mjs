// The runner over the DOSBox of `emulators`: what DOS did comes back to the
// host folder and nothing else changes there; a run that does not end, one
// stopped once the files it waits for hold, and one that cannot start, say
// so by their status. `node --test` runs it.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { guardShellCommands } from "./shell_guard.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const installed = fs.existsSync(path.join(here, "node_modules", "emulators", "package.json"));
const skip = installed ? false : "the npm package emulators is not installed (npm ci in tests/dosx)";

const FAULT = 4;

// Runs the runner; an emulator fault is tried again, twice at most, as the
// tests in C++ do.
function run(args) {
  let result;
  for (let attempt = 0; attempt < 3; ++attempt) {
    result = spawnSync(process.execPath, [path.join(here, "run.mjs"), ...args], { encoding: "utf8", timeout: 60000 });
    if (result.status !== FAULT) break;
  }
  return result;
}

function scratch(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "mirvadex-dosx-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Every entry below `dir`: "name/" for a folder, "name=bytes" for a file.
function listing(dir, rel = "") {
  const out = [];
  for (const name of fs.readdirSync(path.join(dir, rel)).sort()) {
    const child = rel ? `${rel}/${name}` : name;
    const full = path.join(dir, child);
    if (fs.statSync(full).isDirectory()) out.push(`${child}/`, ...listing(dir, child));
    else out.push(`${child}=${fs.readFileSync(full, "latin1")}`);
  }
  return out;
}

function write(dir, rel, bytes) {
  fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
  fs.writeFileSync(path.join(dir, rel), bytes, "latin1");
}

test("what DOS changes comes back, and nothing else is touched", { skip }, (t) => {
  const c = scratch(t);
  const y = scratch(t);
  write(c, "ACAD/PROJECTS/plan2.dwg", "AC1009\r\n");
  write(c, "ACAD/LAYERS/0001.TDO", "to do\r\n");
  write(c, "KEEP.TXT", "kept\r\n");
  write(c, "OLD.TXT", "old\r\n");
  fs.mkdirSync(path.join(c, "EMPTY"));
  fs.mkdirSync(path.join(c, "STAYS"));
  const before = new Date("2001-02-03T04:05:06Z");
  fs.utimesSync(path.join(c, "KEEP.TXT"), before, before);

  const result = run([
    "--dos", "dosbox", "--drive", `C=${c}`, "--drive", `Y=${y}`, "--",
    "c:",
    "if exist EMPTY\\NUL echo empty came in>Y:\\SEEN.TXT",
    "del OLD.TXT",
    "ren ACAD\\LAYERS\\0001.TDO 0001.DON",
    "echo saved>>ACAD\\PROJECTS\\PLAN2.DWG",
    "rd EMPTY",
    "md NEW",
    "echo new>NEW\\N.TXT",
    "type KEEP.TXT>Y:\\KEEP.TXT",
  ]);
  assert.equal(result.status, 0, result.stderr + result.stdout);
  assert.deepEqual(listing(c), [
    "ACAD/",
    "ACAD/LAYERS/",
    "ACAD/LAYERS/0001.DON=to do\r\n",
    "ACAD/PROJECTS/",
    "ACAD/PROJECTS/plan2.dwg=AC1009\r\nsaved\r\n",
    "KEEP.TXT=kept\r\n",
    "NEW/",
    "NEW/N.TXT=new\r\n",
    "STAYS/",
  ]);
  assert.deepEqual(listing(y), ["KEEP.TXT=kept\r\n", "SEEN.TXT=empty came in\r\n"]);
  assert.equal(fs.statSync(path.join(c, "KEEP.TXT")).mtime.getTime(), before.getTime(), "an unchanged file rewritten");
  assert.match(result.stdout, /C:\\>ren ACAD\\LAYERS\\0001\.TDO 0001\.DON/, "DOS's console is not shown");
});

test("a program started from IF that never returns: 3 at the time limit, the drive left or copied; 5 once --until holds", { skip }, (t) => {
  const c = scratch(t);
  write(c, "HANG.COM", "\xfb\xf4\xeb\xfd"); // sti; hlt; back to the hlt
  // Started from IF, as the per-drawing batch file starts AutoCAD: node gets
  // no turn while it runs.
  const lines = ["c:", "echo started>MARK.TXT", "if exist HANG.COM HANG"];
  const hang = ["--dos", "dosbox", "--drive", `C=${c}`];
  const left = run([...hang, "--timeout", "2", "--", ...lines]);
  assert.equal(left.status, 3, left.stderr);
  assert.deepEqual(listing(c), ["HANG.COM=\xfb\xf4\xeb\xfd"]);
  const copied = run([...hang, "--timeout", "2", "--copy-on-timeout", "--", ...lines]);
  assert.equal(copied.status, 3, copied.stderr);
  assert.deepEqual(listing(c), ["HANG.COM=\xfb\xf4\xeb\xfd", "MARK.TXT=started\r\n"]);
  fs.rmSync(path.join(c, "MARK.TXT"));
  const seen = run([...hang, "--timeout", "50", "--until", "C/MARK.TXT=started", "--", ...lines]);
  assert.equal(seen.status, 5, seen.stderr);
  assert.deepEqual(listing(c), ["HANG.COM=\xfb\xf4\xeb\xfd", "MARK.TXT=started\r\n"]);
});

test("what cannot be copied in or asked for ends in 2 before DOS starts", { skip }, (t) => {
  const c = scratch(t);
  write(c, "A.TXT", "a");
  fs.symlinkSync("A.TXT", path.join(c, "LINK.TXT"));
  for (const args of [
    ["--dos", "dosbox", "--drive", `C=${c}`, "--", "dir"],
    ["--dos", "dosbox", "--drive", `C=${c}`],
    ["--dos", "msdos", "--", "dir"],
    ["--dos", "dosbox", "--drive", `C=${c}`, "--drive", `c=${c}`, "--", "dir"],
    ["--dos", "dosbox", "--drive", `C=${c}`, "--until", "D/A.TXT", "--", "dir"],
  ]) {
    const result = run(args);
    assert.equal(result.status, 2, `${args.join(" ")}: ${result.stderr}`);
    assert.equal(result.stdout, "", "DOS ran");
  }
});

test("both builds name the shell's commands, which the guard keeps sleeps out of", { skip }, () => {
  const dist = path.join(here, "node_modules", "emulators", "dist");
  for (const build of ["wdosbox", "wdosbox-x"]) {
    assert.ok(guardShellCommands(dist, build).keeping, `${build}: no DOS_Shell::CMD_ in its symbols`);
  }
});
