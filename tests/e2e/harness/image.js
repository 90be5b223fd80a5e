// Raw 8-bit RGB pictures.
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

  // True when every pixel has the same colour.
  isUniform() {
    for (let i = 3; i < this.data.length; i += 3) {
      if (this.data[i] !== this.data[0] || this.data[i + 1] !== this.data[1] || this.data[i + 2] !== this.data[2]) {
        return false;
      }
    }
    return true;
  }
}
