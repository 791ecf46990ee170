// The project map drawn by folder: each folder that holds source files is one box, sized by its lines
// and coloured by its main layer; the imports between files become one arrow per pair of folders,
// as thick as the imports it stands for. The grouping is the program's (project_map_get with
// view 'folders'); the whole map comes after it, for searches and a folder's files.
import type { MapFolders, MapNode, MapSummary } from '../../lib/native';
import type { Detail } from '../../components/graph/GraphView.svelte';
import { cutText } from '../../lib/cut';
import { searchFold } from '../../lib/fold';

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

/** What the page holds of a map: the folders without their files, the arrows as flat arrays. */
export interface MapView extends Omit<MapSummary, 'generated_at'> {
  /** The project path the worker keeps the whole map under, for searches and file lists. */
  key: string;
  fileCount: number;
  folders: FolderView[];
  /** Arrow i goes from folder ends[2i] to folder ends[2i+1], standing for weights[i] imports. */
  ends: Int32Array;
  weights: Int32Array;
}

export interface FolderView {
  /** The folder's path relative to the project ('' for the project's own folder). */
  path: string;
  name: string;
  /** What its box says: the name, with as much of the path as tells it from folders of the same name. */
  label: string;
  loc: number;
  /** The layer holding most of the folder's lines. */
  layer: string;
  fileCount: number;
}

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

/** The map by folder as the page holds it: the arrows read into flat arrays. */
export function viewOf(key: string, m: MapFolders): MapView {
  const { ends, weights } = readArrows(m.arrows);
  return {
    key,
    root_name: m.root_name,
    total_files: m.total_files,
    total_loc: m.total_loc,
    languages: m.languages,
    layers: m.layers,
    fileCount: m.file_count,
    folders: withLabels(m.folders.map((f) => ({ path: f.path, name: f.name, label: f.name, loc: f.loc, layer: f.layer, fileCount: f.files }))),
    ends,
    weights,
  };
}

/**
 * "from:to[,weight] gap[,weight] …;from:…" (see MapFolders) as arrays: each target after a group's
 * first is its gap from the one before.
 */
export function readArrows(text: string): { ends: Int32Array; weights: Int32Array } {
  // An arrow ends at each space, each semicolon and the text's end.
  let count = text.length === 0 ? 0 : 1;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 32 || c === 59) count++;
  }
  const ends = new Int32Array(count * 2);
  const weights = new Int32Array(count).fill(1);
  let arrow = 0, from = 0, to = 0, n = 0, weighted = false;
  for (let i = 0; i < text.length + (count > 0 ? 1 : 0); i++) {
    const c = i < text.length ? text.charCodeAt(i) : 59;
    if (c >= 48 && c <= 57) n = n * 10 + (c - 48);
    else if (c === 58) {
      from = n;
      to = 0;
    } else if (c === 44) {
      to += n;
      weighted = true;
    } else {
      if (weighted) weights[arrow] = n;
      else to += n;
      ends[2 * arrow] = from;
      ends[2 * arrow + 1] = to;
      arrow++;
      weighted = false;
    }
    if (c < 48 || c > 57) n = 0;
  }
  return { ends, weights };
}

export const fileRow = (n: MapNode): FileRow => ({
  id: n.id,
  name: n.name,
  layer: n.layer,
  loc: n.loc,
  symbols: n.symbols.slice(0, SYMBOLS_SHOWN).map((s) => s.name),
  moreSymbols: n.symbols.length > SYMBOLS_SHOWN,
});

/** A folder's box: its area grows with its lines. */
export function folderBox(loc: number): { w: number; h: number } {
  const side = Math.min(280, Math.max(90, 60 + Math.sqrt(loc) * 1.2));
  return { w: Math.round(side * 1.4), h: Math.round(side * 0.55) };
}

/** Files whose path or one of whose symbols holds the query (any case), at most limit of them. */
export function searchFiles(map: { nodes: MapNode[] }, query: string, limit = 200): MapNode[] {
  const q = searchFold(query.trim());
  if (q === '') return [];
  const out: MapNode[] = [];
  for (const n of map.nodes) {
    if (searchFold(n.id).includes(q) || n.symbols.some((s) => searchFold(s.name).includes(q))) out.push(n);
    if (out.length >= limit) break;
  }
  return out;
}

/**
 * What a map cut short says. The build stops walking once it has taken more than 6,000 files, so a
 * map with more source files than that was cut, and files after them are not in it.
 */
export function cutNote(totalFiles: number): string {
  return totalFiles > 6000 ? 'The map stops after about 6,000 files of the project: the files after them are not in it.' : '';
}

/**
 * Each folder's label: its name, or where other folders have the same name (the lib and test folders
 * of a workspace's packages, a Kotlin package under several source sets), the shortest end of its path
 * that no other folder's path ends with: "app/lib", "androidMain/…/kmpapp".
 */
export function folderLabels(folders: readonly { path: string; name: string }[]): string[] {
  const byName = new Map<string, string[]>();
  for (const f of folders) {
    if (f.path === '') continue;
    const group = byName.get(f.name);
    if (group) group.push(f.path);
    else byName.set(f.name, [f.path]);
  }
  return folders.map((f) => {
    const group = byName.get(f.name);
    if (f.path === '' || !group || group.length < 2) return f.name;
    const parts = f.path.split('/');
    for (let k = 2; k <= parts.length; k++) {
      const tail = parts.slice(-k).join('/');
      if (group.some((other) => other !== f.path && (other === tail || other.endsWith('/' + tail)))) continue;
      return k === 2 ? tail : `${parts[parts.length - k]}/…/${f.name}`;
    }
    return f.path;
  });
}

function withLabels(folders: FolderView[]): FolderView[] {
  const labels = folderLabels(folders);
  folders.forEach((f, i) => (f.label = labels[i]));
  return folders;
}

export const folderLabel = (f: { name: string; label?: string }) => cutText(f.label ?? f.name, 28);

/** "#rrggbb" with an opacity, as a CSS colour. */
export function withAlpha(hex: string, alpha: number): string {
  const n = parseInt(hex.slice(1), 16);
  return `rgba(${n >> 16}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`;
}

const FILLS = Object.fromEntries(Object.entries(LAYER_COLOURS).map(([layer, c]) => [layer, withAlpha(c, 0.22)]));

/** A folder's box painted on the drawing's canvas (many in view, or small), as the panel draws it. */
export function paintFolder(ctx: CanvasRenderingContext2D, f: { name: string; label?: string; layer: string }, b: { w: number; h: number }, detail: Detail, picked: boolean, k: number) {
  const colour = LAYER_COLOURS[f.layer] ?? LAYER_COLOURS.other;
  ctx.beginPath();
  // Corners under a pixel on screen look square anyway, and a plain rectangle paints quicker.
  if (6 * k >= 1) ctx.roundRect(-b.w / 2, -b.h / 2, b.w, b.h, 6);
  else ctx.rect(-b.w / 2, -b.h / 2, b.w, b.h);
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
