// The project map drawn by folder: each folder that holds source files is one box, sized by its lines
// and coloured by its main layer; the imports between files become one arrow per pair of folders,
// as thick as the imports it stands for.
import type { MapNode, ProjectMap } from '../../lib/native';
import type { Detail } from '../../components/graph/GraphView.svelte';

export interface Folder {
  /** The folder's path relative to the project ('' for the project's own folder). */
  path: string;
  name: string;
  files: MapNode[];
  loc: number;
  /** The layer holding most of the folder's lines (the first in LAYERS order on a tie). */
  layer: string;
}

export interface FolderEdge {
  from: number;
  to: number;
  /** Imports from files of one folder to files of the other. */
  weight: number;
}

export const LAYERS = ['ui', 'state', 'service', 'model', 'config', 'test', 'other'] as const;

export const LAYER_COLOURS: Record<string, string> = {
  ui: '#7cb0ff',
  state: '#c792ea',
  service: '#7fdc9a',
  model: '#ffcb6b',
  config: '#a3a9b8',
  test: '#f78c6c',
  other: '#6b7488',
};

export function folderOf(id: string): string {
  const cut = id.lastIndexOf('/');
  return cut < 0 ? '' : id.slice(0, cut);
}

export function foldersOf(map: ProjectMap): { folders: Folder[]; edges: FolderEdge[] } {
  const byPath = new Map<string, number>();
  const folders: Folder[] = [];
  const lines: Map<string, number>[] = [];
  const where = new Map<string, number>();
  for (const n of map.nodes) {
    const path = folderOf(n.id);
    let i = byPath.get(path);
    if (i === undefined) {
      i = folders.length;
      byPath.set(path, i);
      folders.push({ path, name: path === '' ? map.root_name || '/' : path.slice(path.lastIndexOf('/') + 1), files: [], loc: 0, layer: 'other' });
      lines.push(new Map());
    }
    const f = folders[i];
    f.files.push(n);
    f.loc += n.loc;
    lines[i].set(n.layer, (lines[i].get(n.layer) ?? 0) + n.loc);
    where.set(n.id, i);
  }
  folders.forEach((f, i) => {
    let best = -1;
    for (const [layer, loc] of lines[i]) {
      const better = loc > best || (loc === best && rank(layer) < rank(f.layer));
      if (better) {
        best = loc;
        f.layer = layer;
      }
    }
  });
  // Keyed by number: a large project has hundreds of thousands of imports.
  const merged = new Map<number, FolderEdge>();
  // A file's imports come together: its folder is looked up once for them all.
  let lastFrom: string | undefined, from: number | undefined;
  for (const e of map.edges) {
    if (e.from !== lastFrom) {
      lastFrom = e.from;
      from = where.get(e.from);
    }
    const to = where.get(e.to);
    if (from === undefined || to === undefined || from === to) continue;
    const key = from * folders.length + to;
    const m = merged.get(key);
    if (m) m.weight++;
    else merged.set(key, { from, to, weight: 1 });
  }
  return { folders, edges: [...merged.values()] };
}

/** What the page holds of a map: the folders without their files, the arrows as flat arrays. */
export interface MapView {
  /** The project path the worker keeps the whole map under, for searches and file lists. */
  key: string;
  root_name: string;
  total_files: number;
  total_loc: number;
  languages: Record<string, number>;
  layers: Record<string, number>;
  fileCount: number;
  folders: FolderView[];
  /** Arrow i goes from folder ends[2i] to folder ends[2i+1], standing for weights[i] imports. */
  ends: Int32Array;
  weights: Int32Array;
}

export type FolderView = Omit<Folder, 'files'> & { fileCount: number };

/** A file as the side list shows it: at most SYMBOLS_SHOWN of its symbols, and whether there are more. */
export interface FileRow {
  id: string;
  name: string;
  layer: string;
  loc: number;
  symbols: string[];
  moreSymbols: boolean;
}

export const SYMBOLS_SHOWN = 8;

export function viewOf(key: string, map: ProjectMap): MapView {
  const { folders, edges } = foldersOf(map);
  const ends = new Int32Array(edges.length * 2);
  const weights = new Int32Array(edges.length);
  edges.forEach((e, i) => {
    ends[2 * i] = e.from;
    ends[2 * i + 1] = e.to;
    weights[i] = e.weight;
  });
  return {
    key,
    root_name: map.root_name,
    total_files: map.total_files,
    total_loc: map.total_loc,
    languages: map.languages,
    layers: map.layers,
    fileCount: map.nodes.length,
    folders: folders.map(({ files, ...f }) => ({ ...f, fileCount: files.length })),
    ends,
    weights,
  };
}

export const fileRow = (n: MapNode): FileRow => ({
  id: n.id,
  name: n.name,
  layer: n.layer,
  loc: n.loc,
  symbols: n.symbols.slice(0, SYMBOLS_SHOWN).map((s) => s.name),
  moreSymbols: n.symbols.length > SYMBOLS_SHOWN,
});

function rank(layer: string): number {
  const i = (LAYERS as readonly string[]).indexOf(layer);
  return i < 0 ? LAYERS.length : i;
}

/** A folder's box: its area grows with its lines. */
export function folderBox(loc: number): { w: number; h: number } {
  const side = Math.min(280, Math.max(90, 60 + Math.sqrt(loc) * 1.2));
  return { w: Math.round(side * 1.4), h: Math.round(side * 0.55) };
}

/** Files whose path or one of whose symbols holds the query (any case), at most limit of them. */
export function searchFiles(map: ProjectMap, query: string, limit = 200): MapNode[] {
  const q = query.trim().toLowerCase();
  if (q === '') return [];
  const out: MapNode[] = [];
  for (const n of map.nodes) {
    if (n.id.toLowerCase().includes(q) || n.symbols.some((s) => s.name.toLowerCase().includes(q))) out.push(n);
    if (out.length >= limit) break;
  }
  return out;
}

export const folderLabel = (f: { name: string }) => (f.name.length > 28 ? f.name.slice(0, 27) + '…' : f.name);

/** "#rrggbb" with an opacity, as a CSS colour. */
export function withAlpha(hex: string, alpha: number): string {
  const n = parseInt(hex.slice(1), 16);
  return `rgba(${n >> 16}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`;
}

const FILLS = Object.fromEntries(Object.entries(LAYER_COLOURS).map(([layer, c]) => [layer, withAlpha(c, 0.22)]));

/** A folder's box painted on the drawing's canvas (many in view, or small), as the panel draws it. */
export function paintFolder(ctx: CanvasRenderingContext2D, f: { name: string; layer: string }, b: { w: number; h: number }, detail: Detail, picked: boolean, k: number) {
  const colour = LAYER_COLOURS[f.layer] ?? LAYER_COLOURS.other;
  ctx.beginPath();
  ctx.roundRect(-b.w / 2, -b.h / 2, b.w, b.h, 6);
  // A translucent colour, not globalAlpha: this engine paints each shape under globalAlpha
  // through a layer of the canvas's whole size, seconds for a few hundred boxes.
  ctx.fillStyle = FILLS[f.layer] ?? FILLS.other;
  ctx.fill();
  // At least about a pixel on screen, or the outlines vanish when zoomed far out.
  ctx.lineWidth = Math.max(picked ? 3 : 1.5, (picked ? 2.5 : 0.8) / k);
  ctx.strokeStyle = picked ? '#ffd27a' : colour;
  ctx.stroke();
  if (detail !== 'plain' && 13 * k >= 5) {
    ctx.font = '600 13px system-ui, sans-serif';
    ctx.fillStyle = '#e8eaf0';
    ctx.textAlign = 'center';
    ctx.fillText(folderLabel(f), 0, 5);
  }
}
