// The screen of a session's Xvfb, read straight from the memory-mapped file that -fbdir keeps: no
// round trip to the X server, so it can be sampled every few milliseconds.
import { closeSync, openSync, readSync } from 'node:fs';
import path from 'node:path';
import { Image } from './image.js';

const HEADER_FIELDS = 25; // CARD32 fields of an XWD header, big-endian
const XWD_COLOR_SIZE = 12;
const LSB_FIRST = 0;

export class Framebuffer {
  constructor(session) {
    this.fd = openSync(path.join(session.folders.framebuffer, 'Xvfb_screen0'), 'r');
    const header = Buffer.alloc(HEADER_FIELDS * 4);
    readSync(this.fd, header, 0, header.length, 0);
    const field = (i) => header.readUInt32BE(i * 4);
    const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] =
      [field(0), field(4), field(5), field(7), field(11), field(12), field(19)];
    if (bitsPerPixel !== 32 || byteOrder !== LSB_FIRST) {
      throw new Error(`unexpected framebuffer layout: ${bitsPerPixel} bits per pixel, byte order ${byteOrder}`);
    }
    Object.assign(this, { width, height, bytesPerLine, pixelsAt: headerSize + colours * XWD_COLOR_SIZE });
  }

  // The pixels of `area` = { x, y, width, height } as it is on the screen right now.
  read({ x, y, width, height }) {
    if (x < 0 || y < 0 || x + width > this.width || y + height > this.height) {
      throw new Error(`area ${width}x${height}+${x}+${y} lies outside the ${this.width}x${this.height} screen`);
    }
    const row = Buffer.alloc(width * 4);
    const rgb = Buffer.alloc(width * height * 3);
    for (let r = 0; r < height; r += 1) {
      readSync(this.fd, row, 0, row.length, this.pixelsAt + (y + r) * this.bytesPerLine + x * 4);
      for (let c = 0; c < width; c += 1) {
        // stored as blue, green, red, unused
        rgb[(r * width + c) * 3] = row[c * 4 + 2];
        rgb[(r * width + c) * 3 + 1] = row[c * 4 + 1];
        rgb[(r * width + c) * 3 + 2] = row[c * 4];
      }
    }
    return new Image(width, height, rgb);
  }

  close() {
    closeSync(this.fd);
  }
}
