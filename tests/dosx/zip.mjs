// Host folders as one stored (uncompressed) zip archive, the form in which
// the emulator takes a file system in: each folder's entries under its name.
// An archive and not single files, since only an archive carries empty
// folders. Times are not carried: the emulator gives every entry the time it
// was taken in.
const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) crc = crcTable[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// A time in the two 16-bit words of a DOS directory entry.
function dosTime(date) {
  const year = Math.min(Math.max(date.getFullYear(), 1980), 2107);
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

const kUtf8Names = 0x0800;

export function zipFolders(folders) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  const { time, date } = dosTime(new Date());
  for (const folder of folders) {
    const entries = [{ rel: "", dir: true }, ...folder.entries];
    for (const entry of entries) {
      const name = Buffer.from(`${folder.name}/${entry.rel}${entry.dir && entry.rel !== "" ? "/" : ""}`);
      const data = entry.dir ? Buffer.alloc(0) : entry.bytes;
      const crc = crc32(data);
      const local = Buffer.alloc(30);
      local.writeUInt32LE(0x04034b50, 0);
      local.writeUInt16LE(20, 4);
      local.writeUInt16LE(kUtf8Names, 6);
      local.writeUInt16LE(0, 8); // stored
      local.writeUInt16LE(time, 10);
      local.writeUInt16LE(date, 12);
      local.writeUInt32LE(crc, 14);
      local.writeUInt32LE(data.length, 18);
      local.writeUInt32LE(data.length, 22);
      local.writeUInt16LE(name.length, 26);
      local.writeUInt16LE(0, 28);
      locals.push(local, name, data);

      const central = Buffer.alloc(46);
      central.writeUInt32LE(0x02014b50, 0);
      central.writeUInt16LE(20, 4);
      central.writeUInt16LE(20, 6);
      central.writeUInt16LE(kUtf8Names, 8);
      central.writeUInt16LE(0, 10);
      central.writeUInt16LE(time, 12);
      central.writeUInt16LE(date, 14);
      central.writeUInt32LE(crc, 16);
      central.writeUInt32LE(data.length, 20);
      central.writeUInt32LE(data.length, 24);
      central.writeUInt16LE(name.length, 28);
      central.writeUInt32LE(entry.dir ? 0x10 : 0, 38); // the DOS directory attribute
      central.writeUInt32LE(offset, 42);
      centrals.push(central, name);
      offset += local.length + name.length + data.length;
    }
  }
  const directory = Buffer.concat(centrals);
  const count = centrals.length / 2;
  if (count > 0xffff || offset + directory.length > 0xffffffff) throw new Error("the folders are too large for a zip archive");
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(count, 8);
  end.writeUInt16LE(count, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  // A copy in a Uint8Array of its own: the emulator misreads a Buffer that
  // shares a larger pool.
  return new Uint8Array(Buffer.concat([...locals, directory, end]));
}
