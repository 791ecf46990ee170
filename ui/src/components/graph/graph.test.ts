import { describe, expect, it, vi } from 'vitest';
import { BoxIndex, arrowLines, arrowPath, bounds, clipSegment, fitView, gridPlace, inView, lineMeets, pixelRatio, uncovered, widthGroups, zoomAt, type Box } from './geometry';
import { bfsLayers, layoutGraph, orderLayers, type LayoutInput } from './layout';
import { graphKey } from './layoutClient';

const overlap = (a: Box, b: Box) => Math.abs(a.x - b.x) < (a.w + b.w) / 2 && Math.abs(a.y - b.y) < (a.h + b.h) / 2;

/** A layout input of count boxes of one size and index pairs. */
function graph(count: number, edges: [number, number][], w = 150, h = 290): LayoutInput {
  return { sizes: new Float64Array(count * 2).map((_, i) => (i % 2 ? h : w)), edges: new Int32Array(edges.flat()) };
}

function boxesOf(input: LayoutInput, xs: Float64Array, ys: Float64Array): Box[] {
  return Array.from(xs, (x, i) => ({ x, y: ys[i], w: input.sizes[2 * i], h: input.sizes[2 * i + 1] }));
}

function expectApart(boxes: Box[]) {
  const bad: string[] = [];
  boxes.forEach((b, i) => Number.isFinite(b.x) && Number.isFinite(b.y) || bad.push(`${i} unplaced`));
  for (let i = 0; i < boxes.length; i++) for (let j = i + 1; j < boxes.length; j++) if (overlap(boxes[i], boxes[j])) bad.push(`${i} over ${j}`);
  expect(bad).toEqual([]);
}

// A thousand screens that each call five others, as the screen-graph benchmark's app.
const thousand: [number, number][] = [];
for (let s = 0; s < 1000; s++) for (let k = 0; k < 5; k++) thousand.push([s, (s + 1 + k * 7) % 1000]);

describe('the layered layout', () => {
  // login → home → details, home → settings → profile → home; a loop and an edge to no box.
  const small = graph(5, [[0, 1], [1, 2], [1, 3], [3, 4], [4, 1], [1, 1], [1, 9]]);

  it('places a small graph with all its edges: every box, none over another, a chain downwards', () => {
    const { xs, ys } = layoutGraph(small);
    expectApart(boxesOf(small, xs, ys));
    expect(ys[0]).toBeLessThan(ys[1]);
    expect(ys[1]).toBeLessThan(ys[2]);
    expect(ys[3]).toBeLessThan(ys[4]);
  });

  it('layers a large graph breadth first, so no edge leads more than one layer down', () => {
    // 0 → 1 → 2 → 0 is a cycle entered from 3; 4 stands alone; 5 → 5 leads nowhere else.
    expect([...bfsLayers(6, [[0, 1], [1, 2], [2, 0], [3, 0], [3, 2], [5, 5]])]).toEqual([1, 2, 1, 0, 0, 0]);
    const input = graph(1000, thousand);
    const { xs, ys } = layoutGraph(input);
    expectApart(boxesOf(input, xs, ys));
    const rows = [...new Set(ys)].sort((a, b) => a - b);
    const row = Array.from(ys, (y) => rows.indexOf(y));
    let down = 0;
    for (const [a, b] of thousand) if (row[b] > row[a]) down++;
    // Only the edges closing a cycle go up.
    expect(down / thousand.length).toBeGreaterThan(0.85);
  });

  it('orders each layer by all the edges, not only those of the forest', () => {
    // r → x, y; x → p, q; y → p. Breadth first gives p, q under x; p is joined to y too, so it goes right of q.
    const layer = bfsLayers(5, [[0, 1], [0, 2], [1, 3], [1, 4], [2, 3]]);
    expect(orderLayers(layer, [[0, 1], [0, 2], [1, 3], [1, 4], [2, 3]])).toEqual([[0], [1, 2], [4, 3]]);
  });

  it('wraps a layer too wide for a row, keeping the layers in order and the boxes apart', () => {
    const wide = graph(101, Array.from({ length: 100 }, (_, i) => [0, i + 1] as [number, number]));
    const { xs, ys } = layoutGraph(wide);
    expect(new Set(ys.slice(1)).size).toBe(Math.ceil(100 / 15)); // rows of √(2·101) ≈ 15 boxes
    for (let i = 1; i <= 100; i++) expect(ys[i]).toBeGreaterThan(ys[0]);
    expectApart(boxesOf(wide, xs, ys));
  });

  it('answers the worker messages by their number, handing the centres over, an error as its text', async () => {
    const posted: { m: unknown; transfer?: Transferable[] }[] = [];
    const self = {
      postMessage: (m: unknown, o?: { transfer?: Transferable[] }) => posted.push({ m, transfer: o?.transfer }),
      onmessage: null as null | ((e: { data: unknown }) => void),
    };
    vi.stubGlobal('self', self);
    await import('./layout.worker');
    self.onmessage!({ data: { seq: 7, input: small } });
    self.onmessage!({ data: { seq: 8, input: { sizes: null, edges: new Int32Array() } } });
    vi.unstubAllGlobals();
    expect(posted[0].m).toEqual({ seq: 7, result: { ...layoutGraph(small), ms: expect.any(Number) } });
    expect(posted[0].transfer).toHaveLength(3);
    expect(posted[1].m).toMatchObject({ seq: 8, error: expect.stringContaining('TypeError') });
  });

  it('names a graph by its boxes, sizes, edges and direction', () => {
    const key = graphKey(['a', 'b'], graph(2, [[0, 1]]));
    expect(graphKey(['a', 'b'], graph(2, [[0, 1]]))).toBe(key);
    for (const other of [
      graphKey(['a', 'c'], graph(2, [[0, 1]])),
      graphKey(['a', 'b'], graph(2, [[1, 0]])),
      graphKey(['a', 'b'], graph(2, [[0, 1]], 151)),
      graphKey(['a', 'b'], { ...graph(2, [[0, 1]]), direction: 'LR' }),
      graphKey(['ab', ''], graph(2, [[0, 1]])),
    ])
      expect(other).not.toBe(key);
  });
});

describe('the canvas resolution', () => {
  it('counts the text scale the desktop zooms the page by, but not a browser toolbar', () => {
    const cases: [string, [number, number, number, number, number], number][] = [
      ['the window at scale 1', [1, 1440, 900, 1440, 900], 1],
      ['the window at scale 2', [2, 1280, 720, 1280, 720], 2],
      ['the window, text at 1.5', [1, 960, 600, 1440, 900], 1.5],
      ['an odd window, text at 1.5', [1, 960, 601, 1441, 903], 1441 / 960],
      ['scale 2, text at 1.25', [2, 1024, 576, 1280, 720], 2.5],
      ['a browser with its toolbar', [1, 1920, 950, 1920, 1080], 1],
      ['a browser with its tools docked aside', [1.5, 1200, 700, 1920, 1080], 1.5],
      ['a page not laid out yet', [1, 0, 0, 1440, 900], 1],
    ];
    for (const [name, [devicePixelRatio, innerWidth, innerHeight, outerWidth, outerHeight], want] of cases)
      expect(pixelRatio({ devicePixelRatio, innerWidth, innerHeight, outerWidth, outerHeight }), name).toBeCloseTo(want, 3);
  });
});

describe('the view', () => {
  const boxes = gridPlace(Array.from({ length: 100 }, () => ({ w: 100, h: 50 })));

  it('first stands the boxes in rows without overlap', () => {
    for (let i = 0; i < boxes.length; i++) for (let j = i + 1; j < boxes.length; j++) expect(overlap(boxes[i], boxes[j])).toBe(false);
  });

  it('fits all boxes into the viewport, and then finds all of them in view', () => {
    const v = fitView(bounds(boxes), 800, 600);
    const [l, t, r, b] = bounds(boxes);
    expect(l * v.k + v.x).toBeGreaterThanOrEqual(0);
    expect(t * v.k + v.y).toBeGreaterThanOrEqual(0);
    expect(r * v.k + v.x).toBeLessThanOrEqual(800);
    expect(b * v.k + v.y).toBeLessThanOrEqual(600);
    expect(inView(boxes, v, 800, 600)).toHaveLength(100);
    // A small graph is not blown up past its own size.
    expect(fitView(bounds(boxes.slice(0, 1)), 800, 600).k).toBe(1);
  });

  it('draws only the boxes that meet the viewport', () => {
    const v = { x: 0, y: 0, k: 1 };
    const shown = inView(boxes, v, 300, 120, 0);
    expect(shown.length).toBeGreaterThan(0);
    expect(shown.length).toBeLessThan(10);
    for (const i of shown) expect(boxes[i].x - 50).toBeLessThanOrEqual(300);
    expect(inView(boxes, { x: -1e6, y: 0, k: 1 }, 300, 120)).toEqual([]);
  });

  it('finds the boxes meeting a rectangle from its index as a pass over all of them would', () => {
    const scattered = Array.from({ length: 500 }, (_, i) => ({ x: (i * 7919) % 5000, y: (i * 104729) % 3000, w: 40 + (i % 5) * 30, h: 30 + (i % 3) * 40 }));
    const index = new BoxIndex(scattered);
    for (const v of [{ x: 0, y: 0, k: 1 }, { x: -1200, y: -700, k: 0.7 }, { x: 100, y: 50, k: 0.05 }, { x: -4000, y: -2000, k: 2 }, { x: 1e6, y: 0, k: 1 }]) {
      const rect: [number, number, number, number] = [-v.x / v.k, -v.y / v.k, (800 - v.x) / v.k, (600 - v.y) / v.k];
      expect(index.query(rect)).toEqual(inView(scattered, v, 800, 600, 0));
    }
    expect(index.query([scattered[3].x, scattered[3].y, scattered[3].x, scattered[3].y])).toContain(3);
    expect(new BoxIndex([]).query([0, 0, 10, 10])).toEqual([]);
  });

  it('zooms around the pointer, within limits', () => {
    const v = zoomAt({ x: 10, y: 20, k: 1 }, 2, 110, 70);
    // The drawing point under the pointer stays under it.
    expect([(110 - v.x) / v.k, (70 - v.y) / v.k]).toEqual([100, 50]);
    expect(zoomAt({ x: 0, y: 0, k: 1 }, 1e9, 0, 0).k).toBe(3);
    expect(zoomAt({ x: 0, y: 0, k: 1 }, 1e-9, 0, 0).k).toBe(0.02);
  });

  it('runs arrows from border to border', () => {
    const a = { x: 0, y: 0, w: 100, h: 50 }, b = { x: 0, y: 200, w: 100, h: 50 };
    expect(arrowPath(a, b, 0)).toBe('M0 25L0 175');
    expect(arrowPath(a, b, 4)).toBe('M0 25L0 175M-2 171L0 175L2 171');
    expect(arrowPath(a, a)).toBe('');
  });

  it('hands the page each arrow as a border-to-border line, none for an arrow to its own box or to no box', () => {
    // Box 0 at the origin, box 1 below it, box 2 to its right.
    const sizes = new Float64Array([100, 50, 100, 50, 40, 40]);
    const xs = new Float64Array([0, 0, 300]), ys = new Float64Array([0, 200, 0]);
    const lines = arrowLines(sizes, new Int32Array([0, 1, 2, 0, 1, 1, 0, 3, -1, 2]), xs, ys);
    expect(Array.from(lines.subarray(0, 8))).toEqual([0, 25, 0, 175, 280, 0, 50, 0]);
    expect(Array.from(lines.subarray(8)).every(Number.isNaN)).toBe(true);
    // Its bounds meet a rectangle; a line with none meets nothing.
    const cases: [number, [number, number, number, number], boolean][] = [
      [0, [-5, 100, 5, 110], true],
      [0, [10, 100, 20, 110], false],
      [1, [100, -1, 200, 1], true],
      [1, [100, 1, 200, 9], false],
      [2, [-1e9, -1e9, 1e9, 1e9], false],
    ];
    for (const [i, rect, meets] of cases) expect([i, rect, lineMeets(lines, i, rect)]).toEqual([i, rect, meets]);
  });

  it('gives arrows their width by weight: 1, from 2, from 6, all thin without weights', () => {
    const ends = new Int32Array(12);
    expect(Array.from(widthGroups({ ends, weights: new Int32Array([1, 2, 5, 6, 40, 0]) }))).toEqual([0, 1, 1, 2, 2, 0]);
    expect(Array.from(widthGroups({ ends }))).toEqual([0, 0, 0, 0, 0, 0]);
  });

  it('keeps only the part of an arrow inside the view, its head only when its end is in it', () => {
    const a = { x: 0, y: 0, w: 100, h: 50 }, b = { x: 0, y: 1000, w: 100, h: 50 };
    expect(arrowPath(a, b, 4, [-10, 100, 10, 200])).toBe('M0 100L0 200');
    expect(arrowPath(a, b, 4, [20, 100, 40, 200])).toBe('');
    expect(arrowPath(a, b, 4, [-10, 900, 10, 1100])).toBe('M0 900L0 975M-2 971L0 975L2 971');
    expect(clipSegment(0, 0, 100, 100, [50, 0, 200, 60])).toEqual([50, 50, 60, 60]);
    expect(clipSegment(0, 0, 100, 0, [0, 10, 100, 20])).toBeNull();
  });

  it('finds what a moved bitmap leaves uncovered: with the moved picture, every pixel exactly once', () => {
    const w = 7, h = 5;
    for (const [dx, dy] of [[0, 0], [2, 0], [-3, 0], [0, 1], [0, -4], [2, 3], [-1, 2], [3, -2], [-6, -4], [7, 0], [0, -5], [-20, 9]]) {
      const rects = uncovered(dx, dy, w, h);
      const wrong: string[] = [];
      for (let y = 0; y < h; y++)
        for (let x = 0; x < w; x++) {
          const moved = x - dx >= 0 && x - dx < w && y - dy >= 0 && y - dy < h ? 1 : 0;
          const times = moved + rects.filter(([l, t, r, b]) => x >= l && x < r && y >= t && y < b).length;
          if (times !== 1) wrong.push(`(${dx},${dy}) pixel ${x},${y} ${times} times`);
        }
      expect(wrong).toEqual([]);
      expect(rects.every(([l, t, r, b]) => l < r && t < b)).toBe(true);
    }
  });
});
