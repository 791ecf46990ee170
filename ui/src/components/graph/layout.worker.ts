// Lays drawings out off the page's thread: one message in ({ seq, input }), one out ({ seq, result }
// with the milliseconds the layout took, or { seq, error }). The centres and the arrows' lines go
// back as transferred buffers, not copies.
import { layoutGraph, type LayoutInput } from './layout';

self.onmessage = (e: MessageEvent<{ seq: number; input: LayoutInput }>) => {
  const { seq, input } = e.data;
  try {
    const t0 = performance.now();
    const result = layoutGraph(input);
    self.postMessage({ seq, result: { ...result, ms: performance.now() - t0 } }, { transfer: [result.xs.buffer, result.ys.buffer, result.lines.buffer] });
  } catch (err) {
    self.postMessage({ seq, error: String(err) });
  }
};
