import { describe, expect, it } from 'vitest';
import type { MapNode, ProjectMap } from '../../lib/native';
import { folderBox, foldersOf, searchFiles } from './map';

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
});
