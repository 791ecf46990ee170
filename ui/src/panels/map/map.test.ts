import { describe, expect, it, vi } from 'vitest';
import type { MapFolders, MapNode, ProjectMap, ToolStatus, WorkerEvent } from '../../lib/native';
import { forgetMapsAfter, mapCache } from './cache';
import { cutNote, folderBox, folderLabel, folderLabels, readArrows, searchFiles, viewOf, type MapView } from './map';

// What loads off the thread is waited for as long as a busy machine takes: vi.waitFor gives up after 1 s.
const SETTLED = { timeout: 30_000, interval: 20 };

const node = (id: string, layer: string, loc: number, imports: string[] = [], symbols: string[] = []): MapNode => ({
  id,
  name: id.slice(id.lastIndexOf('/') + 1),
  lang: 'dart',
  layer,
  loc,
  symbols: symbols.map((name) => ({ name, kind: 'class' })),
  imports,
});

const nodes = [
  node('main.dart', 'other', 10, ['lib/ui/home.dart']),
  node('lib/ui/home.dart', 'ui', 300, ['lib/ui/widgets.dart', 'lib/data/api.dart', 'lib/data/user.dart']),
  node('lib/ui/widgets.dart', 'ui', 100, ['lib/data/api.dart']),
  node('lib/ui/home_state.dart', 'state', 350, ['lib/data/api.dart']),
  node('lib/data/api.dart', 'service', 50, [], ['ApiClient']),
  node('lib/data/user.dart', 'model', 50),
];
const summary = { generated_at: '0', root_name: 'shop', total_files: 6, total_loc: 860, languages: { dart: 6 }, layers: { ui: 2, other: 1 } };
const map: ProjectMap = { ...summary, nodes, edges: nodes.flatMap((n) => n.imports.map((to) => ({ from: n.id, to }))) };
// The same map by folder, as the program answers it.
const folders: MapFolders = {
  ...summary,
  file_count: 6,
  folders: [
    { path: '', name: 'shop', loc: 10, layer: 'other', files: 1 },
    { path: 'lib/ui', name: 'ui', loc: 750, layer: 'ui', files: 3 },
    { path: 'lib/data', name: 'data', loc: 100, layer: 'service', files: 2 },
  ],
  arrows: '0:1;1:2,4',
};

describe('the map by folder', () => {
  it('reads the folder view into the drawing’s form: folders with their file counts, the arrows as flat arrays', () => {
    const view = viewOf('/p/shop', folders);
    expect(view.folders.map((f) => [f.path, f.name, f.fileCount, f.loc, f.layer])).toEqual([
      ['', 'shop', 1, 10, 'other'],
      ['lib/ui', 'ui', 3, 750, 'ui'],
      ['lib/data', 'data', 2, 100, 'service'],
    ]);
    expect([...view.ends]).toEqual([0, 1, 1, 2]);
    expect([...view.weights]).toEqual([1, 4]);
    expect([view.key, view.fileCount, view.total_files, view.total_loc, view.root_name]).toEqual(['/p/shop', 6, 6, 860, 'shop']);
    expect([view.languages, view.layers]).toEqual([summary.languages, summary.layers]);
  });

  it('reads the arrows whatever their weight, and none from an empty text', () => {
    const read = (text: string) => Object.values(readArrows(text)).map((a) => [...a]);
    expect(read('')).toEqual([[], []]);
    expect(read('3:12')).toEqual([[3, 12], [1]]);
    // Targets after a group's first are gaps; weights follow a comma.
    expect(read('0:1,7 9 190;10:200;2:0,1234 1 1,5')).toEqual([
      [0, 1, 0, 10, 0, 200, 10, 200, 2, 0, 2, 1, 2, 2],
      [7, 1, 1, 1, 1234, 1, 5],
    ]);
  });

  it('finds files by path or symbol, in any case', () => {
    expect(searchFiles(map, 'APICLIENT').map((n) => n.id)).toEqual(['lib/data/api.dart']);
    expect(searchFiles(map, 'ui/h').map((n) => n.id)).toEqual(['lib/ui/home.dart', 'lib/ui/home_state.dart']);
    expect(searchFiles(map, '  ')).toEqual([]);
    expect(searchFiles(map, 'dart', 2)).toHaveLength(2);
    // A name spelled with a combining accent is found by the accented letter as typed, and the other way round.
    const accents = { nodes: [node('lib/cafe\u0301.dart', 'ui', 1, [], ['Ce\u0301line']), node('lib/Ärger.dart', 'ui', 1)] };
    expect(searchFiles(accents, 'CAFÉ').map((n) => n.id)).toEqual(['lib/cafe\u0301.dart']);
    expect(searchFiles(accents, 'céline').map((n) => n.id)).toEqual(['lib/cafe\u0301.dart']);
    expect(searchFiles(accents, 'a\u0308rger').map((n) => n.id)).toEqual(['lib/Ärger.dart']);
  });

  it('sizes boxes by lines, within bounds', () => {
    const small = folderBox(0), mid = folderBox(10_000), huge = folderBox(10_000_000);
    expect(mid.w * mid.h).toBeGreaterThan(small.w * small.h);
    expect(huge).toEqual(folderBox(100_000_000));
  });

  it('reads the folder view in the worker, then answers searches and file lists once the whole map arrives', async () => {
    type Posted = { m: { seq: number; result?: unknown; error?: string }; transfer?: Transferable[] };
    const posted: Posted[] = [];
    const self = {
      postMessage: (m: Posted['m'], o?: { transfer?: Transferable[] }) => posted.push({ m, transfer: o?.transfer }),
      onmessage: null as null | ((e: { data: unknown }) => void),
    };
    const fetched: string[] = [];
    vi.stubGlobal('self', self);
    vi.stubGlobal('fetch', async (address: string) => {
      fetched.push(address);
      if (address.endsWith('/gone')) return new Response('', { status: 404 });
      const body = JSON.stringify(address.includes('whole') ? map : folders);
      if (!address.endsWith('/packed')) return new Response(body);
      const packed = new Blob([body]).stream().pipeThrough(new CompressionStream('gzip'));
      return new Response(packed, { headers: { 'Content-Type': 'application/gzip' } });
    });
    await import('./map.worker');
    const send = (seq: number, request: object) => self.onmessage!({ data: { seq, ...request } });
    const answered = (seq: number) => posted.find((p) => p.m.seq === seq);
    const ask = async (seq: number, request: object) => {
      send(seq, request);
      await vi.waitFor(() => expect(answered(seq)).toBeDefined(), SETTLED);
      return answered(seq)!;
    };
    const byText = await ask(1, { op: 'open', key: 'a', reply: { text: JSON.stringify(folders) } });
    const byAddress = await ask(2, { op: 'open', key: 'b', reply: { address: 'zorv://app/.reply/x' } });
    const packed = await ask(3, { op: 'open', key: 'c', reply: { address: 'zorv://app/.reply/packed' } });
    const none = await ask(4, { op: 'open', key: 'd', reply: { text: 'null' } });
    const gone = await ask(5, { op: 'open', key: 'e', reply: { address: 'zorv://app/.reply/gone' } });
    for (const [p, key] of [[byText, 'a'], [byAddress, 'b'], [packed, 'c']] as const) {
      const view = p.m.result as MapView;
      expect(view).toEqual(viewOf(key, folders));
      expect(p.transfer).toEqual([view.ends.buffer, view.weights.buffer]);
    }
    expect(none.m).toEqual({ seq: 4, result: null });
    expect(gone.m).toEqual({ seq: 5, error: 'reply 404' });

    // Asked before the whole map arrives: answered when it does.
    send(6, { op: 'search', key: 'b', query: 'apiclient' });
    send(7, { op: 'files', key: 'a', path: 'lib/data' });
    await new Promise((go) => setTimeout(go, 20));
    expect([answered(6), answered(7)]).toEqual([undefined, undefined]);
    await ask(8, { op: 'whole', key: 'b', reply: { address: 'zorv://app/.reply/whole/packed' } });
    await vi.waitFor(() => expect(answered(6)).toBeDefined(), SETTLED);
    expect(answered(6)!.m.result).toEqual([{ id: 'lib/data/api.dart', name: 'api.dart', layer: 'service', loc: 50, symbols: ['ApiClient'], moreSymbols: false }]);
    expect(answered(7)).toBeUndefined();
    await ask(9, { op: 'whole', key: 'a', reply: { text: JSON.stringify(map) } });
    await vi.waitFor(() => expect(answered(7)).toBeDefined(), SETTLED);
    expect((answered(7)!.m.result as { id: string }[]).map((f) => f.id)).toEqual(['lib/data/api.dart', 'lib/data/user.dart']);
    const top = await ask(10, { op: 'files', key: 'a', path: '' });
    expect((top.m.result as { id: string }[]).map((f) => f.id)).toEqual(['main.dart']);

    // A whole map that could not be read fails the questions waiting for it, and those after.
    send(11, { op: 'search', key: 'c', query: 'x' });
    const failed = await ask(12, { op: 'whole', key: 'c', error: 'The map is gone' });
    expect(failed.m.error).toBe('The map is gone');
    await vi.waitFor(() => expect(answered(11)).toBeDefined(), SETTLED);
    expect(answered(11)!.m.error).toBe('The map is gone');
    expect((await ask(13, { op: 'files', key: 'c', path: '' })).m.error).toBe('The map is gone');
    expect((await ask(14, { op: 'search', key: 'd', query: 'x' })).m.error).toBe('The project map is no longer loaded');
    vi.unstubAllGlobals();
    expect(fetched).toEqual(['zorv://app/.reply/x', 'zorv://app/.reply/packed', 'zorv://app/.reply/gone', 'zorv://app/.reply/whole/packed']);
  });
});

describe('a map the walk cut short', () => {
  it.each([
    [0, false],
    [6000, false],
    [6001, true],
    [6014, true],
  ])('%i source files: cut %s', (n, cut) => expect(cutNote(n) !== '').toBe(cut));
});

describe('a folder box label', () => {
  it.each([
    ['lib', 'lib'],
    ['a'.repeat(28), 'a'.repeat(28)],
    ['a'.repeat(29), 'a'.repeat(27) + '…'],
    // An emoji standing at the cut is kept whole or left out, never split.
    ['a'.repeat(26) + '📦📦x', 'a'.repeat(26) + '📦…'],
    ['a'.repeat(25) + '📦📦📦', 'a'.repeat(25) + '📦📦📦'],
  ])('%s', (name, shown) => expect(folderLabel({ name })).toBe(shown));
});

describe('folders of one name', () => {
  const labelled = (paths: string[]) => folderLabels(paths.map((path) => ({ path, name: path === '' ? 'repo' : path.slice(path.lastIndexOf('/') + 1) })));
  it('a workspace: each package’s lib by its package', () =>
    expect(labelled(['', 'packages/core/lib', 'packages/ui/lib', 'packages/ui/test', 'apps/shop/lib', 'apps/shop/lib/screens', 'tool'])).toEqual([
      'repo', 'core/lib', 'ui/lib', 'test', 'shop/lib', 'screens', 'tool',
    ]));
  it('a Kotlin package under several source sets: by its source set', () =>
    expect(labelled([
      'composeApp/src/androidMain/kotlin/com/jetbrains/kmpapp',
      'composeApp/src/commonMain/kotlin/com/jetbrains/kmpapp',
      'composeApp/src/commonMain/kotlin/com/jetbrains/kmpapp/data',
      'composeApp/src/iosMain/kotlin/com/jetbrains/kmpapp',
    ])).toEqual(['androidMain/…/kmpapp', 'commonMain/…/kmpapp', 'data', 'iosMain/…/kmpapp']));
  it('one folder inside another of its name: the outer by its own path', () =>
    expect(labelled(['lib', 'lib/src/lib', 'a/lib'])).toEqual(['lib', 'src/lib', 'a/lib']));
  it('the drawing shows the label', () => expect(folderLabel({ name: 'lib', label: 'core/lib' })).toBe('core/lib'));
});

describe('maps kept for the session', () => {
  const tool = (name: string, status: ToolStatus): WorkerEvent => ({ task_id: 't', type: 'tool', id: 1, name, summary: 'lib/a.dart', status });
  it.each<[string, WorkerEvent, boolean]>([
    ['a file the agent wrote', tool('write_to_file', 'done'), true],
    ['a file the agent patched', tool('replace_in_file', 'done'), true],
    ['a pub get', tool('flutter_pub_get', 'done'), true],
    ['the end of a task', { task_id: 't', type: 'done' }, true],
    ['a write still waiting for approval', tool('write_to_file', 'pending_approval'), false],
    ['a write that was rejected', tool('write_to_file', 'rejected'), false],
    ['a file only read', tool('read_file', 'done'), false],
    ['streamed text', { task_id: 't', type: 'text', id: 2, content: 'hi', partial: true }, false],
  ])('after %s the stored map is read again: %s', (_, event, forgotten) => {
    mapCache.set('/p/app', {} as MapView);
    forgetMapsAfter(event);
    expect(mapCache.has('/p/app')).toBe(!forgotten);
    mapCache.clear();
  });
});
