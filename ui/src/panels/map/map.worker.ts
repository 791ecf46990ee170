// Reads project maps off the page's thread: fetches and parses the reply, groups it by folder and
// keeps the whole map by project path, so the page holds only the folders and the arrows (as
// transferred arrays) and asks here for a search or a folder's files.
// One message in ({ seq, ...request }), one out ({ seq, result } or { seq, error }).
import type { ProjectMap, RawReply } from '../../lib/native';
import { fileRow, folderOf, searchFiles, viewOf, type FileRow, type MapView } from './map';

export type MapRequest =
  | { op: 'open'; key: string; reply: RawReply }
  | { op: 'search'; key: string; query: string }
  | { op: 'files'; key: string; path: string };

const maps = new Map<string, ProjectMap>();

async function answer(r: MapRequest): Promise<MapView | FileRow[] | null> {
  if (r.op === 'open') {
    const map = await read(r.reply);
    if (map === null) return null;
    maps.set(r.key, map);
    return viewOf(r.key, map);
  }
  const map = maps.get(r.key);
  if (!map) throw new Error('The project map is no longer loaded');
  if (r.op === 'search') return searchFiles(map, r.query).map(fileRow);
  return map.nodes.filter((n) => folderOf(n.id) === r.path).map(fileRow);
}

async function read(reply: RawReply): Promise<ProjectMap | null> {
  if ('text' in reply) return JSON.parse(reply.text) as ProjectMap | null;
  let r = await fetch(reply.address, { cache: 'no-store' });
  if (!r.ok) throw new Error('reply ' + r.status);
  // A large reply is sent compressed: inflated here as it streams in.
  if (r.headers.get('Content-Type') === 'application/gzip' && r.body) r = new Response(r.body.pipeThrough(new DecompressionStream('gzip')));
  return (await r.json()) as ProjectMap | null;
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
