// The page's side of the layout worker: one worker for all drawings, each request answered by its
// sequence number; a drawing asks again when its graph changes and keeps only the newest answer.
import type { LayoutInput, LayoutResult } from './layout';

let worker: Worker | null = null;
let seq = 0;
const waiting = new Map<number, { resolve: (r: LayoutResult) => void; reject: (e: unknown) => void }>();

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

export function requestLayout(input: LayoutInput): Promise<LayoutResult> {
  worker ??= start();
  const mine = ++seq;
  return new Promise((resolve, reject) => {
    waiting.set(mine, { resolve, reject });
    worker!.postMessage({ seq: mine, input });
  });
}
