import { describe, expect, it, vi } from 'vitest';
import { arrowPath, bounds, clipSegment, fitView, gridPlace, inView, zoomAt, type Box } from './geometry';
import { layoutGraph, spanningForest, type LayoutInput } from './layout';

const overlap = (a: Box, b: Box) => Math.abs(a.x - b.x) < (a.w + b.w) / 2 && Math.abs(a.y - b.y) < (a.h + b.h) / 2;

describe('the layered layout', () => {
  const input: LayoutInput = {
    nodes: ['login', 'home', 'details', 'settings', 'profile'].map((id) => ({ id, w: 150, h: 290 })),
    edges: [['login', 'home'], ['home', 'details'], ['home', 'settings'], ['settings', 'profile'], ['profile', 'home'], ['home', 'home'], ['home', 'nowhere']],
  };

  it('places every box, none over another, and a chain downwards', () => {
    const { xs, ys } = layoutGraph(input);
    const boxes = input.nodes.map((n, i) => ({ x: xs[i], y: ys[i], w: n.w, h: n.h }));
    for (const b of boxes) expect(Number.isFinite(b.x) && Number.isFinite(b.y)).toBe(true);
    for (let i = 0; i < boxes.length; i++) for (let j = i + 1; j < boxes.length; j++) expect(overlap(boxes[i], boxes[j]), `${i} ${j}`).toBe(false);
    expect(ys[0]).toBeLessThan(ys[1]);
    expect(ys[1]).toBeLessThan(ys[2]);
  });

  it('takes the layers from a breadth-first forest, the boxes nothing leads to first', () => {
    // 0 → 1 → 2 → 0 is a cycle entered from 3; 4 stands alone; 5 → 5 leads nowhere else.
    expect(spanningForest(6, [[0, 1], [1, 2], [2, 0], [3, 0], [3, 2], [5, 5]])).toEqual([[3, 0], [3, 2], [0, 1]]);
  });

  it('wraps a layer too wide for a row, keeping the layers in order and the boxes apart', () => {
    const wide: LayoutInput = {
      nodes: Array.from({ length: 101 }, (_, i) => ({ id: `n${i}`, w: 150, h: 290 })),
      edges: Array.from({ length: 100 }, (_, i) => [`n0`, `n${i + 1}`] as [string, string]),
    };
    const { xs, ys } = layoutGraph(wide);
    const rows = new Set(ys.slice(1));
    expect(rows.size).toBe(Math.ceil(100 / 15)); // rows of √(2·101) ≈ 15 boxes
    for (let i = 1; i <= 100; i++) expect(ys[i]).toBeGreaterThan(ys[0]);
    const boxes = xs.map((x, i) => ({ x, y: ys[i], w: 150, h: 290 }));
    for (let i = 0; i < boxes.length; i++) for (let j = i + 1; j < boxes.length; j++) expect(overlap(boxes[i], boxes[j])).toBe(false);
  });

  it('answers the worker messages by their number, an error as its text', async () => {
    const posted: unknown[] = [];
    const self = { postMessage: (m: unknown) => posted.push(m), onmessage: null as null | ((e: { data: unknown }) => void) };
    vi.stubGlobal('self', self);
    await import('./layout.worker');
    self.onmessage!({ data: { seq: 7, input } });
    self.onmessage!({ data: { seq: 8, input: { nodes: null, edges: [] } } });
    vi.unstubAllGlobals();
    expect(posted[0]).toEqual({ seq: 7, result: { ...layoutGraph(input), ms: expect.any(Number) } });
    expect(posted[1]).toMatchObject({ seq: 8, error: expect.stringContaining('TypeError') });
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

  it('keeps only the part of an arrow inside the view, its head only when its end is in it', () => {
    const a = { x: 0, y: 0, w: 100, h: 50 }, b = { x: 0, y: 1000, w: 100, h: 50 };
    expect(arrowPath(a, b, 4, [-10, 100, 10, 200])).toBe('M0 100L0 200');
    expect(arrowPath(a, b, 4, [20, 100, 40, 200])).toBe('');
    expect(arrowPath(a, b, 4, [-10, 900, 10, 1100])).toBe('M0 900L0 975M-2 971L0 975L2 971');
    expect(clipSegment(0, 0, 100, 100, [50, 0, 200, 60])).toEqual([50, 50, 60, 60]);
    expect(clipSegment(0, 0, 100, 0, [0, 10, 100, 20])).toBeNull();
  });
});
