// The layered layout of a drawing (dagre). It takes hundreds of milliseconds for a few hundred
// boxes, so it runs in the layout worker, never on the page's thread.
//
// Only a spanning forest of the edges decides the layers (each box hangs under the first box found
// to lead to it, breadth first from the boxes nothing leads to): dagre's cost grows with the ranks
// every edge spans, and a thousand screens that each call five others would take it minutes. All
// edges are still drawn. A layer wider than a row of about √(2n) boxes wraps into more rows.
import { Graph, layout } from '@dagrejs/dagre';

export interface LayoutInput {
  nodes: { id: string; w: number; h: number }[];
  /** Pairs of node ids; pairs naming an unknown node are left out. */
  edges: [string, string][];
  direction?: 'TB' | 'LR';
}

export interface LayoutResult {
  /** Centres, in the order of the input's nodes. */
  xs: number[];
  ys: number[];
  /** How long the layout took where it ran (set by the worker). */
  ms?: number;
}

const NODESEP = 40;
const RANKSEP = 70;

/** The tree edges (index pairs) of a breadth-first forest over the graph. */
export function spanningForest(count: number, edges: readonly [number, number][]): [number, number][] {
  const out: number[][] = Array.from({ length: count }, () => []);
  const led = new Array<boolean>(count).fill(false);
  for (const [a, b] of edges) {
    if (a === b) continue;
    out[a].push(b);
    led[b] = true;
  }
  const seen = new Array<boolean>(count).fill(false);
  const tree: [number, number][] = [];
  const roots = [...Array(count).keys()].sort((a, b) => Number(led[a]) - Number(led[b]));
  for (const r of roots) {
    if (seen[r]) continue;
    seen[r] = true;
    const queue = [r];
    for (let q = 0; q < queue.length; q++) {
      const u = queue[q];
      for (const v of out[u]) {
        if (seen[v]) continue;
        seen[v] = true;
        tree.push([u, v]);
        queue.push(v);
      }
    }
  }
  return tree;
}

export function layoutGraph(input: LayoutInput): LayoutResult {
  const n = input.nodes.length;
  const at = new Map(input.nodes.map((node, i) => [node.id, i]));
  const pairs: [number, number][] = [];
  for (const [from, to] of input.edges) {
    const a = at.get(from), b = at.get(to);
    if (a !== undefined && b !== undefined) pairs.push([a, b]);
  }
  const g = new Graph();
  g.setGraph({ rankdir: input.direction ?? 'TB', nodesep: NODESEP, ranksep: RANKSEP, marginx: 0, marginy: 0 });
  g.setDefaultEdgeLabel(() => ({}));
  input.nodes.forEach((node, i) => g.setNode(String(i), { width: node.w, height: node.h }));
  for (const [a, b] of spanningForest(n, pairs)) g.setEdge(String(a), String(b));
  layout(g);
  const xs: number[] = [];
  const ys: number[] = [];
  for (let i = 0; i < n; i++) {
    const p = g.node(String(i)) as { x: number; y: number };
    xs.push(p.x);
    ys.push(p.y);
  }
  if (input.direction !== 'LR') wrapLayers(input.nodes, xs, ys);
  return { xs, ys };
}

// Layers wider than a row are cut into rows, in their left-to-right order, and everything is
// stacked again from the top.
function wrapLayers(nodes: readonly { w: number; h: number }[], xs: number[], ys: number[]) {
  const per = Math.max(8, Math.ceil(Math.sqrt(2 * nodes.length)));
  const layers = new Map<number, number[]>();
  for (let i = 0; i < nodes.length; i++) {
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
      const h = Math.max(...row.map((i) => nodes[i].h));
      if (layer.length > per) {
        const width = row.reduce((s, i) => s + nodes[i].w, 0) + NODESEP * (row.length - 1);
        let x = -width / 2;
        for (const i of row) {
          xs[i] = x + nodes[i].w / 2;
          x += nodes[i].w + NODESEP;
        }
      }
      for (const i of row) ys[i] = top + h / 2;
      top += h + RANKSEP;
    }
  }
}
