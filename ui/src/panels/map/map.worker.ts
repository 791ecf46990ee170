// Reads project maps off the page's thread. The map by folder comes first and goes to the page as
// the drawing's folders and arrows (transferred arrays); the whole map follows, is kept here by
// project path, and answers searches and a folder's files (those asked before it arrives wait for it).
// One message in ({ seq, ...request }), one out ({ seq, result } or { seq, error }).
import type { MapFolders, MapNode, RawReply } from '../../lib/native';
import { fileRow, folderOf, searchFiles, viewOf, type FileRow, type MapView } from './map';

export type MapRequest =
  | { op: 'open'; key: string; reply: RawReply }
  | { op: 'whole'; key: string; reply: RawReply }
  | { op: 'whole'; key: string; error: string }
  | { op: 'search'; key: string; query: string }
  | { op: 'files'; key: string; path: string };

type Nodes = { nodes: MapNode[] };
const GONE = 'The project map is no longer loaded';

// The whole map of each opened project, or the promise of it: settled by the next 'whole' for its
// key (a newer 'open' passes it on to its own).
const maps = new Map<string, { map: Promise<Nodes>; settle?: (m: Promise<Nodes>) => void }>();

function expect(key: string) {
  let settle!: (m: Promise<Nodes>) => void;
  const map = new Promise<Nodes>((resolve) => (settle = resolve));
  map.catch(() => {});
  maps.get(key)?.settle?.(map);
  maps.set(key, { map, settle });
}

async function answer(r: MapRequest): Promise<MapView | FileRow[] | null> {
  if (r.op === 'open') {
    const view = await read<MapFolders>(r.reply);
    if (view === null) {
      maps.delete(r.key);
      return null;
    }
    expect(r.key);
    return viewOf(r.key, view);
  }
  if (r.op === 'whole') {
    const whole = 'error' in r ? Promise.reject(new Error(r.error)) : read<Nodes>(r.reply).then((m) => m ?? Promise.reject(new Error(GONE)));
    whole.catch(() => {});
    maps.get(r.key)?.settle?.(whole);
    maps.set(r.key, { map: whole });
    await whole;
    return null;
  }
  const kept = maps.get(r.key);
  if (!kept) throw new Error(GONE);
  const map = await kept.map;
  if (r.op === 'search') return searchFiles(map, r.query).map(fileRow);
  return map.nodes.filter((n) => folderOf(n.id) === r.path).map(fileRow);
}

async function read<T>(reply: RawReply): Promise<T | null> {
  if ('text' in reply) return JSON.parse(reply.text) as T | null;
  let r = await fetch(reply.address, { cache: 'no-store' });
  if (!r.ok) throw new Error('reply ' + r.status);
  // A large reply is sent compressed: inflated here as it streams in.
  if (r.headers.get('Content-Type') === 'application/gzip' && r.body) r = new Response(r.body.pipeThrough(new DecompressionStream('gzip')));
  return (await r.json()) as T | null;
}

self.onmessage = (e: MessageEvent<{ seq: number } & MapRequest>) => {
  const { seq, ...request } = e.data;
  answer(request).then(
    (result) => {
      const transfer = result && 'ends' in result ? [result.ends.buffer, result.weights.buffer] : [];
      self.postMessage({ seq, result }, { transfer });
    },
    (err: unknown) => self.postMessage({ seq, error: err instanceof Error ? err.message : String(err) }),
  );
};
