// Where a point on the shown screen picture lands on the device. The picture is shown smaller than
// the device's screen (and the reply's picture is itself reduced), so every input is scaled by the
// device's own size from the screenshot reply.

export interface Size {
  w: number;
  h: number;
}
export interface Point {
  x: number;
  y: number;
}

export type Gesture =
  | { kind: 'tap'; x: number; y: number }
  | { kind: 'swipe'; x1: number; y1: number; x2: number; y2: number; ms: number };

/** Below this many CSS pixels of movement a press is a tap, not a drag. */
export const TAP_SLOP = 6;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** A point on the picture shown at `shown` (CSS pixels from its top-left) in device pixels. */
export function toDevice(p: Point, shown: Size, device: Size): Point {
  if (shown.w <= 0 || shown.h <= 0) return { x: 0, y: 0 };
  return {
    x: clamp(Math.round((p.x / shown.w) * device.w), 0, Math.max(0, device.w - 1)),
    y: clamp(Math.round((p.y / shown.h) * device.h), 0, Math.max(0, device.h - 1)),
  };
}

/** A device point on the picture shown at `shown`, for drawing the keyboard's crosshair. */
export function toShown(p: Point, shown: Size, device: Size): Point {
  if (device.w <= 0 || device.h <= 0) return { x: 0, y: 0 };
  return { x: (p.x / device.w) * shown.w, y: (p.y / device.h) * shown.h };
}

/** A press from `from` to `to` on the picture, `ms` apart: a tap where it began, or a swipe of that duration. */
export function gesture(from: Point, to: Point, ms: number, shown: Size, device: Size): Gesture {
  const a = toDevice(from, shown, device);
  if (Math.hypot(to.x - from.x, to.y - from.y) < TAP_SLOP) return { kind: 'tap', ...a };
  const b = toDevice(to, shown, device);
  return { kind: 'swipe', x1: a.x, y1: a.y, x2: b.x, y2: b.y, ms: Math.max(1, Math.round(ms)) };
}

/** The keyboard's crosshair after an arrow key: a 40th of the longer side a press, five times that with Shift. */
export function moveCrosshair(p: Point, key: string, device: Size, big: boolean): Point | null {
  const step = Math.max(1, Math.round(Math.max(device.w, device.h) / 40)) * (big ? 5 : 1);
  const d: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  const m = d[key];
  if (!m) return null;
  return {
    x: clamp(p.x + m[0] * step, 0, Math.max(0, device.w - 1)),
    y: clamp(p.y + m[1] * step, 0, Math.max(0, device.h - 1)),
  };
}
