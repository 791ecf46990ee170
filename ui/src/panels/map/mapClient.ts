// The page's side of the map worker: one worker for the session, which keeps the maps it read.
import { errorText, invokeRaw } from '../../lib/native';
import { WorkerCalls } from '../../lib/workerCalls';
import { warmLayout } from '../../components/graph/layoutClient';
import { mapCache } from './cache';
import type { FileRow, MapView } from './map';
import type { MapRequest } from './map.worker';

// If the worker fails, the maps it kept are gone: the page's cache of them goes too.
const worker = new WorkerCalls(
  () => new Worker(new URL('./map.worker.ts', import.meta.url), { type: 'module', name: 'map' }),
  'The map worker failed',
  () => mapCache.clear(),
);
const ask = <R>(request: MapRequest) => worker.call<R>(request);

/**
 * The project's map by folder, read by the worker from a command's unparsed reply (`project_map_get`
 * or `_build`); null when there is none. mark, when given, is set the moment the reply arrives
 * (and mark-asked when the command is sent).
 */
export async function readMap(
  cmd: 'project_map_get' | 'project_map_build',
  projectPath: string,
  mark?: string,
): Promise<MapView | null> {
  // Both workers start while the command runs: started at its reply, they held up that frame.
  worker.warm();
  warmLayout();
  if (mark) performance.mark(mark + '-asked');
  const reply = await invokeRaw(cmd, { projectPath, view: 'folders' });
  if (mark) performance.mark(mark);
  const view = await ask<MapView | null>({ op: 'open', key: projectPath, reply });
  return view;
}

// The views whose whole map has been asked for.
const asked = new WeakSet<MapView>();

/**
 * Asks for the whole map behind a folder view and hands it to the worker, once per view: searches and
 * file lists wait for it there (a failure reaches them).
 */
export function fetchWholeMap(view: MapView) {
  if (asked.has(view)) return;
  asked.add(view);
  const key = view.key;
  invokeRaw('project_map_get', { projectPath: key })
    .then(
      (whole) => ask({ op: 'whole', key, reply: whole }),
      (e) => ask({ op: 'whole', key, error: errorText(e) }),
    )
    .catch(() => {});
}

export function searchMap(view: MapView, query: string) {
  fetchWholeMap(view);
  return ask<FileRow[]>({ op: 'search', key: view.key, query });
}
export function filesOf(view: MapView, path: string) {
  fetchWholeMap(view);
  return ask<FileRow[]>({ op: 'files', key: view.key, path });
}
