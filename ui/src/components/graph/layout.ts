// The layered layout of a drawing. It runs in the layout worker, never on the page's thread.
//
// A small graph goes to dagre whole, every edge counted. Dagre's cost grows with the ranks every
// edge spans (a thousand screens that each call five others take it minutes, and even a spanning
// tree of them seconds), so a larger graph gets a cheaper layering of its own: layers from a
// breadth-first forest (so no edge leads more than one layer down), then the order inside each
// layer from a few barycentre sweeps over all edges, so boxes stand near the boxes they are joined
// to. A layer wider than a row of about √(2n) boxes wraps into more rows.
import { Graph, layout } from '@dagrejs/dagre';
import { arrowLines } from './geometry';

export interface LayoutInput {
  /** Width and height of each box, in pairs. */
  sizes: Float64Array;
  /** Index pairs (from, to); pairs naming no box are left out. */
  edges: Int32Array;
  direction?: 'TB' | 'LR';
}

export interface LayoutResult {
  /** Centres, in the order of the input's boxes. */
  xs: Float64Array;
  ys: Float64Array;
  /** Each edge's line from border to border, for the page to draw (see arrowLines). */
  lines: Float64Array;
  /** How long the layout took where it ran (set by the worker). */
  ms?: number;
}

const NODESEP = 40;
const RANKSEP = 70;
/** Boxes plus the layers edges cross on their way: above this, dagre is too slow to wait for. */
const DAGRE_WORK = 600;

function pairsOf(input: LayoutInput): [number, number][] {
  const n = input.sizes.length / 2;
  const pairs: [number, number][] = [];
  for (let i = 0; i + 1 < input.edges.length; i += 2) {
    const a = input.edges[i], b = input.edges[i + 1];
    if (a >= 0 && b >= 0 && a < n && b < n && a !== b) pairs.push([a, b]);
  }
  return pairs;
}

/**
 * The layer of each box: its depth in a breadth-first forest grown from the boxes nothing leads to
 * (then from any box left, as in a cycle nothing enters).
 */
export function bfsLayers(count: number, edges: readonly [number, number][]): Int32Array {
  const out: number[][] = Array.from({ length: count }, () => []);
  const led = new Uint8Array(count);
  for (const [a, b] of edges) {
    out[a].push(b);
    led[b] = 1;
  }
  const layer = new Int32Array(count).fill(-1);
  const roots = [...Array(count).keys()].sort((a, b) => led[a] - led[b]);
  const queue: number[] = [];
  for (const r of roots) {
    if (layer[r] >= 0) continue;
    layer[r] = 0;
    queue.length = 0;
    queue.push(r);
    for (let q = 0; q < queue.length; q++) {
      const u = queue[q];
      for (const v of out[u]) {
        if (layer[v] >= 0) continue;
        layer[v] = layer[u] + 1;
        queue.push(v);
      }
    }
  }
  return layer;
}

/**
 * The order of the boxes inside their layers: breadth-first at first, then sweeps down and up,
 * each box moved to the mean place of its neighbours in the layers already swept (all edges, both
 * ways). Answers the layers, each a list of boxes left to right.
 */
export function orderLayers(layer: Int32Array, edges: readonly [number, number][], sweeps = 4): number[][] {
  const count = layer.length;
  const layers: number[][] = [];
  for (let i = 0; i < count; i++) (layers[layer[i]] ??= []).push(i);
  const near: number[][] = Array.from({ length: count }, () => []);
  for (const [a, b] of edges) {
    near[a].push(b);
    near[b].push(a);
  }
  // A box's place as a fraction of its layer's width, so layers of different sizes compare.
  const pos = new Float64Array(count);
  const rank = (l: number[]) => l.forEach((v, i) => (pos[v] = (i + 0.5) / l.length));
  layers.forEach(rank);
  const key = new Float64Array(count);
  const sweep = (from: number, to: number, step: number) => {
    for (let li = from; li !== to; li += step) {
      const l = layers[li];
      for (const v of l) {
        let sum = 0, n = 0;
        for (const u of near[v]) {
          if ((layer[u] - li) * step >= 0) continue; // only layers already swept
          sum += pos[u];
          n++;
        }
        key[v] = n > 0 ? sum / n : pos[v];
      }
      l.sort((a, b) => key[a] - key[b] || pos[a] - pos[b]);
      rank(l);
    }
  };
  for (let s = 0; s < sweeps; s++) {
    if (s % 2 === 0) sweep(1, layers.length, 1);
    else sweep(layers.length - 2, -1, -1);
  }
  return layers;
}

type Centres = { xs: Float64Array; ys: Float64Array };

function layered(input: LayoutInput, layer: Int32Array, pairs: [number, number][]): Centres {
  const n = input.sizes.length / 2;
  const lr = input.direction === 'LR';
  // Across a layer and along the layers, whichever way the drawing runs.
  const across = (i: number) => input.sizes[2 * i + (lr ? 1 : 0)];
  const along = (i: number) => input.sizes[2 * i + (lr ? 0 : 1)];
  const layers = orderLayers(layer, pairs);
  const xs = new Float64Array(n), ys = new Float64Array(n);
  let top = 0;
  for (const l of layers) {
    let width = -NODESEP, depth = 0;
    for (const i of l) {
      width += across(i) + NODESEP;
      depth = Math.max(depth, along(i));
    }
    let x = -width / 2;
    for (const i of l) {
      const a = x + across(i) / 2, b = top + depth / 2;
      xs[i] = lr ? b : a;
      ys[i] = lr ? a : b;
      x += across(i) + NODESEP;
    }
    top += depth + RANKSEP;
  }
  return { xs, ys };
}

function withDagre(input: LayoutInput, pairs: [number, number][]): Centres {
  const n = input.sizes.length / 2;
  const g = new Graph({ multigraph: false });
  g.setGraph({ rankdir: input.direction ?? 'TB', nodesep: NODESEP, ranksep: RANKSEP, marginx: 0, marginy: 0 });
  g.setDefaultEdgeLabel(() => ({}));
  for (let i = 0; i < n; i++) g.setNode(String(i), { width: input.sizes[2 * i], height: input.sizes[2 * i + 1] });
  for (const [a, b] of pairs) g.setEdge(String(a), String(b));
  layout(g);
  const xs = new Float64Array(n), ys = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const p = g.node(String(i)) as { x: number; y: number };
    xs[i] = p.x;
    ys[i] = p.y;
  }
  return { xs, ys };
}

export function layoutGraph(input: LayoutInput): LayoutResult {
  const pairs = pairsOf(input);
  const n = input.sizes.length / 2;
  const layers = bfsLayers(n, pairs);
  let work = n;
  for (const [a, b] of pairs) work += Math.max(0, Math.abs(layers[a] - layers[b]) - 1);
  const { xs, ys } = work <= DAGRE_WORK ? withDagre(input, pairs) : layered(input, layers, pairs);
  if (input.direction !== 'LR') wrapLayers(input.sizes, xs, ys);
  return { xs, ys, lines: arrowLines(input.sizes, input.edges, xs, ys) };
}

// Layers wider than a row are cut into rows, in their left-to-right order, and everything is
// stacked again from the top.
function wrapLayers(sizes: Float64Array, xs: Float64Array, ys: Float64Array) {
  const n = xs.length;
  const w = (i: number) => sizes[2 * i], h = (i: number) => sizes[2 * i + 1];
  const per = Math.max(8, Math.ceil(Math.sqrt(2 * n)));
  const layers = new Map<number, number[]>();
  for (let i = 0; i < n; i++) {
    const key = Math.round(ys[i]);
    const l = layers.get(key);
    if (l) l.push(i);
    else layers.set(key, [i]);
  }
  let top = 0;
  for (const key of [...layers.keys()].sort((a, b) => a - b)) {
    const layer = layers.get(key)!.sort((a, b) => xs[a] - xs[b]);
    for (let start = 0; start < layer.length; start += per) {
      const row = layer.slice(start, start + per);
      const rowH = Math.max(...row.map(h));
      if (layer.length > per) {
        const width = row.reduce((s, i) => s + w(i), 0) + NODESEP * (row.length - 1);
        let x = -width / 2;
        for (const i of row) {
          xs[i] = x + w(i) / 2;
          x += w(i) + NODESEP;
        }
      }
      for (const i of row) ys[i] = top + rowH / 2;
      top += rowH + RANKSEP;
    }
  }
}
