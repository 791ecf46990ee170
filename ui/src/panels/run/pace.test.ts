import { describe, expect, it } from 'vitest';
import { CALM_MAX_MS, CALM_MS, FLOOD_PARTS, LogPace, type PaceClock } from './pace';
import { LogRing } from './ring';
import { logTop } from './rows';

// A clock that steps by hand: frames every 16 ms, timers when they fall due; the frame that paints
// a draw takes `paint` ms.
class Steps implements PaceClock {
  t = 0;
  paint = 16;
  drew = false;
  private frames: (() => void)[] = [];
  private timers = new Map<number, { at: number; cb: () => void }>();
  private ids = 0;
  now = () => this.t;
  frame = (cb: () => void) => void this.frames.push(cb);
  after = (ms: number, cb: () => void) => {
    this.timers.set(++this.ids, { at: this.t + ms, cb });
    return this.ids;
  };
  cancel = (id: number) => void this.timers.delete(id);
  /** Moves time on by ms, a frame at a time; each frame first gets `each` called. */
  run(ms: number, each: () => void = () => {}) {
    for (const end = this.t + ms; this.t < end; ) {
      this.t += this.drew ? this.paint : 16;
      this.drew = false;
      for (const [id, x] of this.timers) if (x.at <= this.t) (this.timers.delete(id), x.cb());
      each();
      this.frames.splice(0).forEach((f) => f());
    }
  }
}

function paced(paint = 16) {
  const clock = new Steps();
  clock.paint = paint;
  const draws: number[] = []; // when each draw began
  const parts: [number, number, number][] = []; // [when, part, of] for every part written
  const counted: number[] = [];
  const pace = new LogPace(
    (part, of) => {
      if (part === 0) draws.push(clock.t);
      parts.push([clock.t, part, of]);
      clock.drew = true;
    },
    () => counted.push(clock.t),
    clock,
  );
  return { clock, draws, parts, counted, pace };
}

describe('when a log draws its new lines', () => {
  it('shows each line of a trickle on the next frame', () => {
    const { clock, draws, pace } = paced();
    const came: number[] = [];
    for (let i = 0; i < 5; i++) {
      came.push(clock.t);
      pace.lines(1);
      clock.run(200);
    }
    expect(draws).toEqual(came.map((t) => t + 16));
    expect(pace.calmed).toBe(false);
  });

  it('draws a flood at the calm rate, and its last lines without waiting for another', () => {
    const { clock, draws, parts, pace } = paced();
    // 512 lines a frame for 3 s, as the shell hands them over.
    clock.run(3000, () => pace.lines(512));
    expect(pace.calmed).toBe(true);
    // Each draw of a flood is written in parts, one a frame, in order.
    for (const d of draws.slice(2)) {
      const its = parts.filter(([t]) => t >= d && t < d + FLOOD_PARTS * 16);
      expect(its.map(([, p, of]) => [p, of])).toEqual(Array.from({ length: FLOOD_PARTS }, (_, i) => [i, FLOOD_PARTS]));
      expect(its.map(([t]) => t - d)).toEqual(Array.from({ length: FLOOD_PARTS }, (_, i) => i * 16));
    }
    const gaps = draws.slice(1).map((t, i) => t - draws[i]);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(CALM_MS);
    expect(draws.length).toBeLessThanOrEqual(3000 / CALM_MS + 2);
    // The flood stops: what came last is drawn within one calm period, with no line after it.
    const stopped = clock.t;
    clock.run(CALM_MS + 16);
    expect(draws.at(-1)).toBeGreaterThan(stopped);
    expect(draws.at(-1)! - stopped).toBeLessThanOrEqual(CALM_MS);
    // A quiet period later, a single line is a trickle again.
    clock.run(2 * CALM_MS);
    const before = draws.length;
    pace.lines(1);
    clock.run(16);
    expect(draws.length).toBe(before + 1);
    expect(pace.calmed).toBe(false);
  });

  it('waits longer between draws where a draw costs more, so slow frames stay few', () => {
    // Each band of a slow draw holds a slow frame: the wait counts them all. Past the longest
    // wait, a costlier draw's frames are a few per cent more.
    for (const [paint, want, most] of [
      [16, CALM_MS, 0],
      [20, CALM_MAX_MS, 0.055],
      [30, CALM_MAX_MS, 0.055],
      [80, CALM_MAX_MS, 0.07],
    ]) {
      const { clock, draws, parts, pace } = paced(paint);
      clock.run(10_000, () => pace.lines(512));
      expect(pace.calm).toBe(want);
      const gaps = draws.slice(2).map((t, i) => t - draws[i + 1]);
      expect(Math.min(...gaps)).toBeGreaterThanOrEqual(want);
      // Slow frames once the flood is known (its first draws come at the frame rate): one per part written.
      const since = draws[2];
      const slow = paint > 16 ? parts.filter(([t]) => t >= since).length : 0;
      const frames = slow + (10_000 - since - slow * paint) / 16;
      expect(slow / frames).toBeLessThanOrEqual(most);
    }
  });

  it('keeps calm when a flood comes a few lines a frame, not only in big batches', () => {
    const { clock, draws, pace } = paced();
    clock.run(2000, () => pace.lines(8));
    // 8 lines a frame fill a screen in under half a second: a few frame-rate draws, then calm.
    expect(draws.length).toBeLessThan(2000 / CALM_MS + 10);
  });

  it('draws on the next frame when flushed (the output ended), dropping the calm wait', () => {
    const { clock, draws, pace } = paced();
    clock.run(1000, () => pace.lines(512));
    const n = draws.length;
    pace.lines(512);
    pace.flush();
    clock.run(16);
    expect(draws.length).toBe(n + 1);
    // The cancelled timer does not draw again.
    clock.run(CALM_MS);
    expect(draws.length).toBe(n + 1);
  });
});

describe('what follows a draw (the count beside the log)', () => {
  it.each([
    ['a trickle', 1000, 0.1],
    ['a flood in big batches', 3000, 512],
    ['a flood a few lines a frame', 2000, 8],
    ['a line every frame, just under a flood', 2000, 1],
  ])('%s: comes a frame after the rows, never in a frame that writes them, and after the last part', (_, ms, perFrame) => {
    const { clock, parts, counted, pace } = paced(30);
    let owed = 0;
    clock.run(ms, () => {
      owed += perFrame;
      if (owed >= 1) pace.lines(Math.floor(owed));
      owed %= 1;
    });
    clock.run(2 * CALM_MAX_MS);
    expect(counted.length).toBeGreaterThan(0);
    const painted = parts.map(([t]) => t);
    for (const t of counted) expect(painted).not.toContain(t);
    for (const t of counted) expect(painted.some((d) => d < t)).toBe(true);
    expect(counted.at(-1)).toBeGreaterThan(painted.at(-1)!);
  });
});

describe('where a log view stands', () => {
  const place = { atEnd: false, offset: 400, movedUp: 0, count: 1000, row: 20, height: 200 };
  it.each([
    ['at the end it follows the newest line', { ...place, atEnd: true }, 19_800],
    ['scrolled up it stays where the user put it', place, 400],
    ['lines dropped above it move it up by as many rows', { ...place, movedUp: 5 }, 300],
    ['it stops at the top once the lines read are gone', { ...place, movedUp: 50 }, 0],
    ['a shorter log than the view stands at the top', { ...place, atEnd: true, count: 3 }, 0],
  ])('%s', (_, p, top) => expect(logTop(p)).toBe(top));

  it('keeps the same lines in view while a full ring takes new lines', () => {
    const ring = new LogRing(100);
    for (let i = 0; i < 100; i++) ring.push(`line ${i}`);
    const top = { ...place, count: 100, offset: 40 * 20 };
    const shownAt = (movedUp: number) => ring.at(logTop({ ...top, movedUp }) / 20)?.text;
    const before = ring.dropped;
    expect(shownAt(0)).toBe('line 40');
    for (let i = 100; i < 130; i++) ring.push(`line ${i}`);
    expect(shownAt(ring.dropped - before)).toBe('line 40');
  });
});
