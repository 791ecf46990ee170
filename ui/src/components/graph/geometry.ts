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

/** Whether the segment between two points may cross the viewport (its bounding box meets it). */
export function segmentInView(ax: number, ay: number, bx: number, by: number, v: View, width: number, height: number): boolean {
  const l = -v.x / v.k, t = -v.y / v.k, r = (width - v.x) / v.k, b = (height - v.y) / v.k;
  return Math.max(ax, bx) >= l && Math.min(ax, bx) <= r && Math.max(ay, by) >= t && Math.min(ay, by) <= b;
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

/** Path data of an arrow from box a to box b, border to border, with a small head at b; '' when they overlap. */
export function arrowPath(a: Box, b: Box, head = 7): string {
  const [x1, y1] = borderPoint(a, b.x, b.y);
  const [x2, y2] = borderPoint(b, a.x, a.y);
  const len = Math.hypot(x2 - x1, y2 - y1);
  if (len < 1) return '';
  const ux = (x2 - x1) / len, uy = (y2 - y1) / len;
  const hx = x2 - ux * head, hy = y2 - uy * head;
  const r = (n: number) => Math.round(n * 10) / 10;
  return `M${r(x1)} ${r(y1)}L${r(x2)} ${r(y2)}M${r(hx - uy * head * 0.5)} ${r(hy + ux * head * 0.5)}L${r(x2)} ${r(y2)}L${r(hx + uy * head * 0.5)} ${r(hy - ux * head * 0.5)}`;
}
