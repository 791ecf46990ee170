// The drawing's geometry, all on the page's thread and cheap: where the view looks (pan and zoom),
// which boxes are in it, a first placement shown until the real layout arrives, and edge ends on
// box borders.

export interface Box {
  /** Centre and size in drawing units. */
  x: number;
  y: number;
  w: number;
  h: number;
}

/**
 * A drawing's arrows as flat arrays: arrow i runs from box ends[2i] to box ends[2i+1]; weights[i]
 * (1 when absent) makes it thicker. A project's map can hold hundreds of thousands: no object each.
 */
export interface Arrows {
  ends: Int32Array;
  weights?: ArrayLike<number>;
}

/**
 * Screen pixels per CSS pixel, for a canvas as sharp as the screen. WebKitGTK enlarges the whole page
 * by the desktop's text scale (a font DPI other than 96) without counting it in devicePixelRatio; its
 * window's outer size, in the pixels devicePixelRatio counts, then exceeds the page's by that factor
 * on both axes alike. A browser's toolbars make the two ratios differ: there it is devicePixelRatio.
 */
export function pixelRatio(w: { devicePixelRatio: number; innerWidth: number; innerHeight: number; outerWidth: number; outerHeight: number } = window): number {
  const dpr = w.devicePixelRatio || 1;
  if (w.innerWidth <= 0 || w.innerHeight <= 0) return dpr;
  const zx = w.outerWidth / w.innerWidth, zy = w.outerHeight / w.innerHeight;
  // The page's size is the window's divided by the zoom and rounded down: a pixel either way.
  const same = Math.abs(zx - zy) <= zx / Math.min(w.innerWidth, w.innerHeight) + 0.001;
  return same && zx > 1.01 && zx <= 4 ? dpr * zx : dpr;
}

/** Which of the three arrow widths each arrow takes by its weight: 1, from 2, from 6. */
export function widthGroups(arrows: Arrows): Uint8Array {
  const out = new Uint8Array(arrows.ends.length >> 1);
  const w = arrows.weights;
  if (w) for (let i = 0; i < out.length; i++) out[i] = w[i] >= 6 ? 2 : w[i] >= 2 ? 1 : 0;
  return out;
}

/** Whether the bounds of line i of lines (x1 y1 x2 y2 each) meet the rectangle; never for a NaN line. */
export function lineMeets(lines: Float64Array, i: number, [l, t, r, b]: readonly [number, number, number, number]): boolean {
  const x1 = lines[4 * i], y1 = lines[4 * i + 1], x2 = lines[4 * i + 2], y2 = lines[4 * i + 3];
  return Math.max(x1, x2) >= l && Math.min(x1, x2) <= r && Math.max(y1, y2) >= t && Math.min(y1, y2) <= b;
}

/** screen = world × k + (x, y) */
export interface View {
  x: number;
  y: number;
  k: number;
}

export const MIN_K = 0.02;
export const MAX_K = 3;

export function clampK(k: number): number {
  return Math.min(MAX_K, Math.max(MIN_K, k));
}

/** The bounds of all boxes (left, top, right, bottom); a unit box at 0 for none. */
export function bounds(boxes: Iterable<Box>): [number, number, number, number] {
  let l = Infinity, t = Infinity, r = -Infinity, b = -Infinity;
  for (const n of boxes) {
    l = Math.min(l, n.x - n.w / 2);
    t = Math.min(t, n.y - n.h / 2);
    r = Math.max(r, n.x + n.w / 2);
    b = Math.max(b, n.y + n.h / 2);
  }
  return l === Infinity ? [0, 0, 1, 1] : [l, t, r, b];
}

/** The view that shows all of the bounds inside a viewport of width × height, with a margin, never enlarged past 1. */
export function fitView(b: [number, number, number, number], width: number, height: number, margin = 24): View {
  const [l, t, r, bottom] = b;
  const w = Math.max(1, r - l);
  const h = Math.max(1, bottom - t);
  const k = clampK(Math.min(1, (width - 2 * margin) / w, (height - 2 * margin) / h));
  return { k, x: (width - w * k) / 2 - l * k, y: (height - h * k) / 2 - t * k };
}

/** Zooms by factor keeping the screen point (px, py) over the same drawing point. */
export function zoomAt(v: View, factor: number, px: number, py: number): View {
  const k = clampK(v.k * factor);
  const f = k / v.k;
  return { k, x: px - (px - v.x) * f, y: py - (py - v.y) * f };
}

/** The view moved so the drawing point (wx, wy) sits in the middle of the viewport. */
export function centreOn(v: View, wx: number, wy: number, width: number, height: number): View {
  return { k: v.k, x: width / 2 - wx * v.k, y: height / 2 - wy * v.k };
}

/** The indices of the boxes that meet the viewport (a margin of pad screen pixels around it). */
export function inView(boxes: readonly Box[], v: View, width: number, height: number, pad = 40): number[] {
  const l = (-pad - v.x) / v.k, t = (-pad - v.y) / v.k;
  const r = (width + pad - v.x) / v.k, b = (height + pad - v.y) / v.k;
  const out: number[] = [];
  for (let i = 0; i < boxes.length; i++) {
    const n = boxes[i];
    if (n.x + n.w / 2 >= l && n.x - n.w / 2 <= r && n.y + n.h / 2 >= t && n.y - n.h / 2 <= b) out.push(i);
  }
  return out;
}

/** The drawing's rectangle the viewport shows, with a margin of pad screen pixels: [left, top, right, bottom]. */
export function viewRect(v: View, width: number, height: number, pad = 0): [number, number, number, number] {
  return [(-pad - v.x) / v.k, (-pad - v.y) / v.k, (width + pad - v.x) / v.k, (height + pad - v.y) / v.k];
}

/** The part of the segment inside the rectangle (Liang–Barsky), or null when it misses it. */
export function clipSegment(x1: number, y1: number, x2: number, y2: number, [l, t, r, b]: [number, number, number, number]): [number, number, number, number] | null {
  const dx = x2 - x1, dy = y2 - y1;
  let lo = 0, hi = 1;
  for (const [p, q] of [[-dx, x1 - l], [dx, r - x1], [-dy, y1 - t], [dy, b - y1]]) {
    if (p === 0) {
      if (q < 0) return null;
      continue;
    }
    const u = q / p;
    if (p < 0) lo = Math.max(lo, u);
    else hi = Math.min(hi, u);
    if (lo > hi) return null;
  }
  return [x1 + lo * dx, y1 + lo * dy, x1 + hi * dx, y1 + hi * dy];
}

/** Rows of boxes in their order, shown at once while the layout is worked out elsewhere. */
export function gridPlace(sizes: readonly { w: number; h: number }[], gap = 40): Box[] {
  const per = Math.max(1, Math.ceil(Math.sqrt(sizes.length * 1.6)));
  const out: Box[] = [];
  let y = 0;
  for (let row = 0; row * per < sizes.length; row++) {
    const cells = sizes.slice(row * per, row * per + per);
    const rowH = Math.max(...cells.map((c) => c.h));
    let x = 0;
    for (const c of cells) {
      out.push({ x: x + c.w / 2, y: y + rowH / 2, w: c.w, h: c.h });
      x += c.w + gap;
    }
    y += rowH + gap;
  }
  return out;
}

/** Where the line from a's centre towards b's centre leaves a's border. */
export function borderPoint(a: Box, bx: number, by: number): [number, number] {
  const dx = bx - a.x, dy = by - a.y;
  if (dx === 0 && dy === 0) return [a.x, a.y];
  const t = Math.min(dx === 0 ? Infinity : a.w / 2 / Math.abs(dx), dy === 0 ? Infinity : a.h / 2 / Math.abs(dy));
  return [a.x + dx * t, a.y + dy * t];
}

/**
 * Each arrow's line from border to border (x1 y1 x2 y2, NaN for an arrow naming no box or its own
 * box), between boxes of the sizes (w h pairs) centred at xs, ys.
 */
export function arrowLines(sizes: Float64Array, ends: Int32Array, xs: Float64Array, ys: Float64Array): Float64Array {
  const n = xs.length;
  const out = new Float64Array(ends.length * 2).fill(NaN);
  const box = (i: number): Box => ({ x: xs[i], y: ys[i], w: sizes[2 * i], h: sizes[2 * i + 1] });
  for (let i = 0; 2 * i + 1 < ends.length; i++) {
    const from = ends[2 * i], to = ends[2 * i + 1];
    if (from === to || from < 0 || to < 0 || from >= n || to >= n) continue;
    const a = box(from), b = box(to);
    [out[4 * i], out[4 * i + 1]] = borderPoint(a, b.x, b.y);
    [out[4 * i + 2], out[4 * i + 3]] = borderPoint(b, a.x, a.y);
  }
  return out;
}

/**
 * Path data of an arrow from box a to box b, border to border, with a small head at b; only its
 * part inside clip when one is given (the head only when b's end is inside); '' when nothing is.
 */
export function arrowPath(a: Box, b: Box, head = 7, clip?: [number, number, number, number]): string {
  const [sx, sy] = borderPoint(a, b.x, b.y);
  const [ex, ey] = borderPoint(b, a.x, a.y);
  let x1 = sx, y1 = sy, x2 = ex, y2 = ey;
  const len = Math.hypot(ex - sx, ey - sy);
  if (len < 1) return '';
  if (clip) {
    const c = clipSegment(x1, y1, ex, ey, clip);
    if (!c) return '';
    [x1, y1, x2, y2] = c;
  }
  const r = (n: number) => Math.round(n * 10) / 10;
  const line = `M${r(x1)} ${r(y1)}L${r(x2)} ${r(y2)}`;
  if (head <= 0 || x2 !== ex || y2 !== ey) return line;
  const ux = (ex - sx) / len, uy = (ey - sy) / len;
  const hx = ex - ux * head, hy = ey - uy * head;
  return `${line}M${r(hx - uy * head * 0.5)} ${r(hy + ux * head * 0.5)}L${r(ex)} ${r(ey)}L${r(hx + uy * head * 0.5)} ${r(hy - ux * head * 0.5)}`;
}

/**
 * Which boxes meet a rectangle, answered from a grid of cells over the drawing so a query costs
 * about what it finds, not the whole drawing.
 */
export class BoxIndex {
  private readonly cell: number;
  private readonly cells = new Map<number, number[]>();
  private readonly seen: Uint32Array;
  private stamp = 0;

  constructor(private readonly boxes: readonly Box[]) {
    this.seen = new Uint32Array(boxes.length);
    let size = 0;
    for (const b of boxes) size += Math.max(b.w, b.h);
    this.cell = Math.max(1, (2 * size) / Math.max(1, boxes.length));
    boxes.forEach((b, i) => {
      const [c0, r0, c1, r1] = this.span(b.x - b.w / 2, b.y - b.h / 2, b.x + b.w / 2, b.y + b.h / 2);
      for (let r = r0; r <= r1; r++)
        for (let c = c0; c <= c1; c++) {
          const key = this.key(c, r);
          const list = this.cells.get(key);
          if (list) list.push(i);
          else this.cells.set(key, [i]);
        }
    });
  }

  private key(c: number, r: number): number {
    return (r + 0x8000) * 0x10000 + (c + 0x8000);
  }

  private span(l: number, t: number, r: number, b: number): [number, number, number, number] {
    const at = (v: number) => Math.max(-0x7fff, Math.min(0x7fff, Math.floor(v / this.cell)));
    return [at(l), at(t), at(r), at(b)];
  }

  /** The indices of the boxes meeting [left, top, right, bottom], in ascending order. */
  query([l, t, r, b]: readonly [number, number, number, number]): number[] {
    const [c0, r0, c1, r1] = this.span(l, t, r, b);
    const out: number[] = [];
    const meets = (i: number) => {
      const n = this.boxes[i];
      return n.x + n.w / 2 >= l && n.x - n.w / 2 <= r && n.y + n.h / 2 >= t && n.y - n.h / 2 <= b;
    };
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > this.cells.size) {
      // More cells asked for than hold anything: a plain pass is cheaper.
      for (let i = 0; i < this.boxes.length; i++) if (meets(i)) out.push(i);
      return out;
    }
    const stamp = ++this.stamp;
    for (let row = r0; row <= r1; row++)
      for (let c = c0; c <= c1; c++) {
        const list = this.cells.get(this.key(c, row));
        if (!list) continue;
        for (const i of list) {
          if (this.seen[i] === stamp) continue;
          this.seen[i] = stamp;
          if (meets(i)) out.push(i);
        }
      }
    return out.sort((a, b) => a - b);
  }
}

/**
 * The parts of a width × height bitmap left uncovered when its picture moves by (dx, dy) whole
 * pixels, as [left, top, right, bottom] rectangles that do not overlap: a band along the top or
 * bottom over the full width, then one along the side beside it. Nothing when the move is zero;
 * the whole bitmap when the picture moves off it.
 */
export function uncovered(dx: number, dy: number, width: number, height: number): [number, number, number, number][] {
  if (Math.abs(dx) >= width || Math.abs(dy) >= height) return [[0, 0, width, height]];
  const out: [number, number, number, number][] = [];
  // The rows the moved picture still covers.
  const top = Math.max(0, dy), bottom = Math.min(height, height + dy);
  if (dy > 0) out.push([0, 0, width, dy]);
  if (dy < 0) out.push([0, height + dy, width, height]);
  if (dx > 0) out.push([0, top, dx, bottom]);
  if (dx < 0) out.push([width + dx, top, width, bottom]);
  return out;
}
