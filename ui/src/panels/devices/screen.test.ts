import { describe, expect, it } from 'vitest';
import { gesture, moveCrosshair, toDevice, toShown } from './screen';

describe('the screen picture', () => {
  const portrait = { w: 1080, h: 2400 };
  const landscape = { w: 2400, h: 1080 };

  it('maps a point on the reduced picture to device pixels, in both orientations, never past the edge', () => {
    const cases: [string, { x: number; y: number }, { w: number; h: number }, { w: number; h: number }, { x: number; y: number }][] = [
      ['portrait centre', { x: 120, y: 266.5 }, { w: 240, h: 533 }, portrait, { x: 540, y: 1200 }],
      ['portrait top left', { x: 0, y: 0 }, { w: 240, h: 533 }, portrait, { x: 0, y: 0 }],
      ['portrait bottom right edge', { x: 240, y: 533 }, { w: 240, h: 533 }, portrait, { x: 1079, y: 2399 }],
      ['rounds to the nearest pixel', { x: 0.2, y: 0.3 }, { w: 240, h: 533 }, portrait, { x: 1, y: 1 }],
      ['landscape', { x: 400, y: 45 }, { w: 533, h: 240 }, landscape, { x: 1801, y: 203 }],
      ['landscape right edge', { x: 533, y: 240 }, { w: 533, h: 240 }, landscape, { x: 2399, y: 1079 }],
      ['outside the picture (a drag that left it)', { x: -30, y: 900 }, { w: 240, h: 533 }, portrait, { x: 0, y: 2399 }],
    ];
    for (const [name, p, shown, device, want] of cases) expect(toDevice(p, shown, device), name).toEqual(want);
  });

  it('draws the crosshair back where the device point lies', () => {
    expect(toShown({ x: 540, y: 1200 }, { w: 240, h: 533 }, portrait)).toEqual({ x: 120, y: 266.5 });
  });

  it('turns a press into a tap where it began, a drag into a swipe lasting as long as the drag', () => {
    const shown = { w: 240, h: 533 };
    expect(gesture({ x: 120, y: 100 }, { x: 123, y: 103 }, 180, shown, portrait)).toEqual({ kind: 'tap', x: 540, y: 450 });
    expect(gesture({ x: 120, y: 400 }, { x: 120, y: 100 }, 312.6, shown, portrait)).toEqual({
      kind: 'swipe',
      x1: 540,
      y1: 1801,
      x2: 540,
      y2: 450,
      ms: 313,
    });
    // A flick still lasts at least a millisecond.
    expect(gesture({ x: 10, y: 10 }, { x: 200, y: 10 }, 0, shown, portrait)).toMatchObject({ kind: 'swipe', ms: 1 });
  });

  it('moves the keyboard crosshair by steps, five times as far with Shift, and keeps it on the screen', () => {
    const at = { x: 540, y: 1200 };
    expect(moveCrosshair(at, 'ArrowRight', portrait, false)).toEqual({ x: 600, y: 1200 });
    expect(moveCrosshair(at, 'ArrowUp', portrait, true)).toEqual({ x: 540, y: 900 });
    expect(moveCrosshair({ x: 1070, y: 5 }, 'ArrowRight', portrait, true)).toEqual({ x: 1079, y: 5 });
    expect(moveCrosshair({ x: 1070, y: 5 }, 'ArrowUp', portrait, false)).toEqual({ x: 1070, y: 0 });
    expect(moveCrosshair(at, 'a', portrait, false)).toBeNull();
  });
});
