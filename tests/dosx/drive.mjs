// A host folder copied into the emulator: read whole before the run, and
// afterwards made to hold what the emulator's copy of it holds.
import fs from "node:fs";
import path from "node:path";

// Every folder and file below `dir`, parents before children, as
// { rel, dir, bytes } with `rel` in "/" form. A link, a device or a
// name that is not valid UTF-8 is refused: the copy would not be the drive.
export function readFolder(dir) {
  const entries = [];
  const walk = (rel) => {
    const names = fs.readdirSync(path.join(dir, rel), { withFileTypes: true });
    names.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    for (const entry of names) {
      const child = rel === "" ? entry.name : `${rel}/${entry.name}`;
      if (entry.name.includes("\ufffd")) throw new Error(`${child}: a name that is not UTF-8`);
      const full = path.join(dir, child);
      if (entry.isDirectory()) {
        entries.push({ rel: child, dir: true });
        walk(child);
      } else if (entry.isFile()) {
        entries.push({ rel: child, dir: false, bytes: fs.readFileSync(full) });
      } else {
        throw new Error(`${child}: neither a file nor a folder (a link?): it cannot be copied in`);
      }
    }
  };
  walk("");
  return entries;
}

// Where the emulator keeps the folders it was given: in its own file system
// (Emscripten's, in memory), under its home.
const kHome = "/home/web_user";

// That file system, which JavaScript reads without the emulator: so the
// folders can be read at any moment the emulator calls out, even while a
// program that a command of the shell started never returns, when node
// gets no turn. It is the FS of the emulator's Module, which its own
// "fs-tree" and "fs-get-file" messages read too.
export function emulatorFs(module) {
  const fs = module?.FS;
  if (!fs || typeof fs.readdir !== "function") throw new Error("this build of emulators shows no file system");
  return fs;
}

// The folder `name` as a map of rel -> { dir }, in "/" form.
function treeEntries(efs, name) {
  const found = new Map();
  const walk = (rel) => {
    for (const child of efs.readdir(`${kHome}/${name}/${rel}`)) {
      if (child === "." || child === "..") continue;
      const childRel = rel === "" ? child : `${rel}/${child}`;
      const dir = efs.isDir(efs.stat(`${kHome}/${name}/${childRel}`).mode);
      found.set(childRel, { dir });
      if (dir) walk(childRel);
    }
  };
  walk("");
  return found;
}

// The bytes of `rel` in the folder `name`, a copy; null when it is no file.
export function readEmulatorFile(efs, name, rel) {
  try {
    return Buffer.from(efs.readFile(`${kHome}/${name}/${rel}`, { encoding: "binary" }));
  } catch {
    return null;
  }
}

// What DOS did to the folder: the files it created or changed, with their
// bytes, and the entries it removed; read whole before anything is written,
// so that a fault while reading leaves the host folder as it was. Read at
// once, while the emulator waits for this call to return.
export function readChanges(efs, folder) {
  if (!efs.analyzePath(`${kHome}/${folder.name}`).exists) throw new Error(`the emulator holds no folder ${folder.name}`);
  const now = treeEntries(efs, folder.name);
  const before = new Map(folder.entries.map((entry) => [entry.rel, entry]));
  // Gone, or a file now a folder or the other way: removed, children first.
  const gone = folder.entries.filter((entry) => now.get(entry.rel)?.dir !== entry.dir).reverse();
  const made = [];
  for (const [rel, entry] of now) {
    const old = before.get(rel);
    if (entry.dir) {
      if (!old || !old.dir) made.push({ rel, dir: true });
      continue;
    }
    const bytes = readEmulatorFile(efs, folder.name, rel);
    if (bytes === null) throw new Error(`${folder.name}/${rel}: listed, yet it cannot be read`);
    if (!old || old.dir || !old.bytes.equals(bytes)) made.push({ rel, dir: false, bytes });
  }
  return { gone, made };
}

// Makes folder.dir hold what the emulator's copy holds. Files DOS left as
// they were are not touched, so their times stay.
export function applyChanges(folder, { gone, made }) {
  for (const entry of gone) fs.rmSync(path.join(folder.dir, entry.rel), { recursive: true, force: true });
  for (const entry of made) {
    const host = path.join(folder.dir, entry.rel);
    if (entry.dir) fs.mkdirSync(host, { recursive: true });
    else fs.writeFileSync(host, entry.bytes);
  }
}
