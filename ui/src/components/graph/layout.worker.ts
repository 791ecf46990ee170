// Lays drawings out off the page's thread: one message in ({ seq, input }), one out ({ seq, result } or { seq, error }).
import { layoutGraph, type LayoutInput } from './layout';

self.onmessage = (e: MessageEvent<{ seq: number; input: LayoutInput }>) => {
  const { seq, input } = e.data;
  try {
    self.postMessage({ seq, result: layoutGraph(input) });
  } catch (err) {
    self.postMessage({ seq, error: String(err) });
  }
};
