// Raw 8-bit RGB pictures, as `import … rgb:-` writes them.
export class Image {
  constructor(width, height, data) {
    if (data.length !== width * height * 3) {
      throw new Error(`expected ${width * height * 3} bytes for ${width}x${height}, got ${data.length}`);
    }
    this.width = width;
    this.height = height;
    this.data = data;
  }

  pixel(px, py) {
    const i = (py * this.width + px) * 3;
    return [this.data[i], this.data[i + 1], this.data[i + 2]];
  }

  crop({ x, y, width, height }) {
    if (x < 0 || y < 0 || x + width > this.width || y + height > this.height) {
      throw new Error(`area ${width}x${height}+${x}+${y} lies outside the ${this.width}x${this.height} picture`);
    }
    const out = Buffer.alloc(width * height * 3);
    for (let row = 0; row < height; row += 1) {
      const start = ((y + row) * this.width + x) * 3;
      this.data.copy(out, row * width * 3, start, start + width * 3);
    }
    return new Image(width, height, out);
  }

  // How many pixels differ from `other` (same size) by more than `tolerance` in any channel.
  countDifferences(other, tolerance = 0) {
    if (other.width !== this.width || other.height !== this.height) throw new Error('pictures differ in size');
    let count = 0;
    for (let i = 0; i < this.data.length; i += 3) {
      if (
        Math.abs(this.data[i] - other.data[i]) > tolerance ||
        Math.abs(this.data[i + 1] - other.data[i + 1]) > tolerance ||
        Math.abs(this.data[i + 2] - other.data[i + 2]) > tolerance
      ) count += 1;
    }
    return count;
  }
}
