// The page's side of the layout worker: one worker for all drawings, each request answered by its
// sequence number; a drawing asks again when its graph changes and keeps only the newest answer.
// The last few answers are kept by the graph they are for, so a drawing seen again in this session
// is laid out at once.
import type { LayoutInput, LayoutResult } from './layout';
import { WorkerCalls } from '../../lib/workerCalls';

const worker = new WorkerCalls(
  () => new Worker(new URL('./layout.worker.ts', import.meta.url), { type: 'module', name: 'layout' }),
  'The layout worker failed',
);
const KEEP = 8;
const kept = new Map<string, LayoutResult>();

/** A short name of a graph: its boxes' ids and sizes, its edges and its direction. */
export function graphKey(ids: readonly string[], input: LayoutInput): string {
  // FNV-1a, 32 bits, twice with different seeds: a collision would need both to agree.
  // The steps written out in each loop: through a closure, a graph of hundreds of thousands of
  // edges took this engine tens of milliseconds.
  let a = 0x811c9dc5, b = 0x01000193 ^ 0x9e3779b9;
  for (const id of ids) {
    for (let i = 0; i < id.length; i++) {
      const n = id.charCodeAt(i);
      a = Math.imul(a ^ n, 0x01000193);
      b = Math.imul(b ^ n, 0x5bd1e995);
    }
    a = Math.imul(a ^ 0x10000, 0x01000193);
    b = Math.imul(b ^ 0x10000, 0x5bd1e995);
  }
  const { sizes, edges } = input;
  for (let i = 0; i < sizes.length; i++) {
    const n = Math.round(sizes[i]);
    a = Math.imul(a ^ n, 0x01000193);
    b = Math.imul(b ^ n, 0x5bd1e995);
  }
  for (let i = 0; i < edges.length; i++) {
    const n = edges[i];
    a = Math.imul(a ^ n, 0x01000193);
    b = Math.imul(b ^ n, 0x5bd1e995);
  }
  return `${input.direction ?? 'TB'}:${ids.length}:${input.edges.length}:${(a >>> 0).toString(36)}:${(b >>> 0).toString(36)}`;
}

/** Starts the layout worker ahead of a drawing's first request. */
export const warmLayout = () => worker.warm();

/** The layout kept for this graph, if any. */
export function keptLayout(key: string): LayoutResult | undefined {
  return kept.get(key);
}

/** Lays the graph out in the worker; the input's buffers are handed over, not copied. */
export function requestLayout(input: LayoutInput, key?: string): Promise<LayoutResult> {
  return worker.call<LayoutResult>({ input }, [input.sizes.buffer, input.edges.buffer]).then((r) => {
    if (key !== undefined) {
      kept.delete(key);
      kept.set(key, r);
      if (kept.size > KEEP) kept.delete(kept.keys().next().value!);
    }
    return r;
  });
}
