// The layered layout of a drawing (dagre). It takes hundreds of milliseconds for a few hundred
// boxes, so it runs in the layout worker, never on the page's thread.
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
}

export function layoutGraph(input: LayoutInput): LayoutResult {
  const g = new Graph({ multigraph: false });
  g.setGraph({ rankdir: input.direction ?? 'TB', nodesep: 40, ranksep: 70, marginx: 0, marginy: 0 });
  g.setDefaultEdgeLabel(() => ({}));
  const known = new Set<string>();
  for (const n of input.nodes) {
    g.setNode(n.id, { width: n.w, height: n.h });
    known.add(n.id);
  }
  for (const [from, to] of input.edges) if (from !== to && known.has(from) && known.has(to)) g.setEdge(from, to);
  layout(g);
  const xs: number[] = [];
  const ys: number[] = [];
  for (const n of input.nodes) {
    const p = g.node(n.id) as { x: number; y: number };
    xs.push(p.x);
    ys.push(p.y);
  }
  return { xs, ys };
}
