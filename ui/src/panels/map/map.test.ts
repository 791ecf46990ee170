import { describe, expect, it, vi } from 'vitest';
import type { MapNode, ProjectMap } from '../../lib/native';
import { folderBox, foldersOf, searchFiles, viewOf, type MapView } from './map';

const node = (id: string, layer: string, loc: number, imports: string[] = [], symbols: string[] = []): MapNode => ({
  id,
  name: id.slice(id.lastIndexOf('/') + 1),
  lang: 'dart',
  layer,
  loc,
  symbols: symbols.map((name) => ({ name, kind: 'class' })),
  imports,
});

function mapOf(nodes: MapNode[], extraEdges: { from: string; to: string }[] = []): ProjectMap {
  return {
    generated_at: '0',
    root_name: 'shop',
    total_files: nodes.length,
    total_loc: nodes.reduce((s, n) => s + n.loc, 0),
    languages: {},
    layers: {},
    nodes,
    edges: [...nodes.flatMap((n) => n.imports.map((to) => ({ from: n.id, to }))), ...extraEdges],
  };
}

describe('the map by folder', () => {
  const map = mapOf([
    node('main.dart', 'other', 10, ['lib/ui/home.dart']),
    node('lib/ui/home.dart', 'ui', 300, ['lib/ui/widgets.dart', 'lib/data/api.dart', 'lib/data/user.dart']),
    node('lib/ui/widgets.dart', 'ui', 100, ['lib/data/api.dart']),
    node('lib/ui/home_state.dart', 'state', 350, ['lib/data/api.dart', 'pubspec.yaml']),
    node('lib/data/api.dart', 'service', 50, [], ['ApiClient']),
    node('lib/data/user.dart', 'model', 50),
  ]);
  const { folders, edges } = foldersOf(map);

  it('sums the files and lines of each folder and takes the layer holding most lines', () => {
    expect(folders.map((f) => [f.path, f.name, f.files.length, f.loc, f.layer])).toEqual([
      ['', 'shop', 1, 10, 'other'],
      ['lib/ui', 'ui', 3, 750, 'ui'], // ui 400 lines against state 350
      ['lib/data', 'data', 2, 100, 'service'], // a tie between service and model goes to the layer listed first
    ]);
  });

  it('merges the imports between two folders into one weighted edge, leaving out imports inside a folder and of files that are no node', () => {
    expect(edges).toEqual([
      { from: 0, to: 1, weight: 1 },
      { from: 1, to: 2, weight: 4 },
    ]);
  });

  it('finds files by path or symbol, in any case', () => {
    expect(searchFiles(map, 'APICLIENT').map((n) => n.id)).toEqual(['lib/data/api.dart']);
    expect(searchFiles(map, 'ui/h').map((n) => n.id)).toEqual(['lib/ui/home.dart', 'lib/ui/home_state.dart']);
    expect(searchFiles(map, '  ')).toEqual([]);
    expect(searchFiles(map, 'dart', 2)).toHaveLength(2);
  });

  it('sizes boxes by lines, within bounds', () => {
    const small = folderBox(0), mid = folderBox(10_000), huge = folderBox(10_000_000);
    expect(mid.w * mid.h).toBeGreaterThan(small.w * small.h);
    expect(huge).toEqual(folderBox(100_000_000));
  });

  it('gives the page the folders without their files and the arrows as flat arrays', () => {
    const view = viewOf('/p/shop', map);
    expect(view.folders).toEqual(folders.map(({ files, ...f }) => ({ ...f, fileCount: files.length })));
    expect([...view.ends]).toEqual(edges.flatMap((e) => [e.from, e.to]));
    expect([...view.weights]).toEqual(edges.map((e) => e.weight));
    expect([view.key, view.fileCount, view.total_loc]).toEqual(['/p/shop', 6, 860]);
  });

  it('reads a map in the worker from its text or its address, then answers searches and file lists for it', async () => {
    const posted: { m: { seq: number; result?: unknown; error?: string }; transfer?: Transferable[] }[] = [];
    const self = {
      postMessage: (m: (typeof posted)[0]['m'], o?: { transfer?: Transferable[] }) => posted.push({ m, transfer: o?.transfer }),
      onmessage: null as null | ((e: { data: unknown }) => void),
    };
    const fetched: string[] = [];
    vi.stubGlobal('self', self);
    vi.stubGlobal('fetch', async (address: string) => {
      fetched.push(address);
      if (address.endsWith('/gone')) return new Response('', { status: 404 });
      if (!address.endsWith('/packed')) return new Response(JSON.stringify(map));
      const packed = new Blob([JSON.stringify(map)]).stream().pipeThrough(new CompressionStream('gzip'));
      return new Response(packed, { headers: { 'Content-Type': 'application/gzip' } });
    });
    await import('./map.worker');
    const ask = async (seq: number, request: object) => {
      self.onmessage!({ data: { seq, ...request } });
      await vi.waitFor(() => expect(posted.find((p) => p.m.seq === seq)).toBeDefined());
      return posted.find((p) => p.m.seq === seq)!;
    };
    const byText = await ask(1, { op: 'open', key: 'a', reply: { text: JSON.stringify(map) } });
    const byAddress = await ask(2, { op: 'open', key: 'b', reply: { address: 'zorv://app/.reply/x' } });
    const packed = await ask(9, { op: 'open', key: 'e', reply: { address: 'zorv://app/.reply/packed' } });
    const none = await ask(3, { op: 'open', key: 'c', reply: { text: 'null' } });
    const gone = await ask(4, { op: 'open', key: 'd', reply: { address: 'zorv://app/.reply/gone' } });
    const search = await ask(5, { op: 'search', key: 'b', query: 'apiclient' });
    const top = await ask(6, { op: 'files', key: 'a', path: '' });
    const data = await ask(7, { op: 'files', key: 'a', path: 'lib/data' });
    const unknown = await ask(8, { op: 'search', key: 'c', query: 'x' });
    vi.unstubAllGlobals();
    expect(fetched).toEqual(['zorv://app/.reply/x', 'zorv://app/.reply/packed', 'zorv://app/.reply/gone']);
    for (const [p, key] of [[byText, 'a'], [byAddress, 'b'], [packed, 'e']] as const) {
      const view = p.m.result as MapView;
      expect(view).toEqual(viewOf(key, map));
      expect(p.transfer).toEqual([view.ends.buffer, view.weights.buffer]);
    }
    expect(none.m).toEqual({ seq: 3, result: null });
    expect(gone.m).toEqual({ seq: 4, error: 'reply 404' });
    expect(search.m.result).toEqual([{ id: 'lib/data/api.dart', name: 'api.dart', layer: 'service', loc: 50, symbols: ['ApiClient'], moreSymbols: false }]);
    expect((top.m.result as { id: string }[]).map((f) => f.id)).toEqual(['main.dart']);
    expect((data.m.result as { id: string }[]).map((f) => f.id)).toEqual(['lib/data/api.dart', 'lib/data/user.dart']);
    expect(unknown.m.error).toBe('The project map is no longer loaded');
  });
});
