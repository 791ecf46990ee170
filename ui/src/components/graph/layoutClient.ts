// The page's side of the layout worker: one worker for all drawings, each request answered by its
// sequence number; a drawing asks again when its graph changes and keeps only the newest answer.
// The last few answers are kept by the graph they are for, so a drawing seen again in this session
// is laid out at once.
import type { LayoutInput, LayoutResult } from './layout';

let worker: Worker | null = null;
let seq = 0;
const waiting = new Map<number, { resolve: (r: LayoutResult) => void; reject: (e: unknown) => void }>();
const KEEP = 8;
const kept = new Map<string, LayoutResult>();

function start(): Worker {
  const w = new Worker(new URL('./layout.worker.ts', import.meta.url), { type: 'module', name: 'layout' });
  w.onmessage = (e: MessageEvent<{ seq: number; result?: LayoutResult; error?: string }>) => {
    const p = waiting.get(e.data.seq);
    if (!p) return;
    waiting.delete(e.data.seq);
    if (e.data.result) p.resolve(e.data.result);
    else p.reject(e.data.error ?? 'The layout failed');
  };
  w.onerror = (e) => {
    for (const p of waiting.values()) p.reject(e.message || 'The layout worker failed');
    waiting.clear();
    worker = null;
  };
  return w;
}

/** A short name of a graph: its boxes' ids and sizes, its edges and its direction. */
export function graphKey(ids: readonly string[], input: LayoutInput): string {
  // FNV-1a, 32 bits, twice with different seeds: a collision would need both to agree.
  let a = 0x811c9dc5, b = 0x01000193 ^ 0x9e3779b9;
  const add = (n: number) => {
    a = Math.imul(a ^ n, 0x01000193);
    b = Math.imul(b ^ n, 0x5bd1e995);
  };
  for (const id of ids) {
    for (let i = 0; i < id.length; i++) add(id.charCodeAt(i));
    add(0x10000);
  }
  for (const v of input.sizes) add(Math.round(v));
  for (const v of input.edges) add(v);
  return `${input.direction ?? 'TB'}:${ids.length}:${input.edges.length}:${(a >>> 0).toString(36)}:${(b >>> 0).toString(36)}`;
}

/** The layout kept for this graph, if any. */
export function keptLayout(key: string): LayoutResult | undefined {
  return kept.get(key);
}

/** Lays the graph out in the worker; the input's buffers are handed over, not copied. */
export function requestLayout(input: LayoutInput, key?: string): Promise<LayoutResult> {
  worker ??= start();
  const mine = ++seq;
  return new Promise<LayoutResult>((resolve, reject) => {
    waiting.set(mine, { resolve, reject });
    worker!.postMessage({ seq: mine, input }, [input.sizes.buffer, input.edges.buffer]);
  }).then((r) => {
    if (key !== undefined) {
      kept.delete(key);
      kept.set(key, r);
      if (kept.size > KEEP) kept.delete(kept.keys().next().value!);
    }
    return r;
  });
}
