// The page's side of the map worker: one worker for the session, which keeps the maps it read.
import { invokeRaw } from '../../lib/native';
import { WorkerCalls } from '../../lib/workerCalls';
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
 * The project's map read by the worker from a command's unparsed reply (`project_map_get` or
 * `_build`); null when there is none. mark, when given, is set the moment the reply arrives.
 */
export async function readMap(
  cmd: 'project_map_get' | 'project_map_build',
  projectPath: string,
  mark?: string,
): Promise<MapView | null> {
  const reply = await invokeRaw(cmd, { projectPath });
  if (mark) performance.mark(mark);
  return ask<MapView | null>({ op: 'open', key: projectPath, reply });
}

export const searchMap = (view: MapView, query: string) => ask<FileRow[]>({ op: 'search', key: view.key, query });
export const filesOf = (view: MapView, path: string) => ask<FileRow[]>({ op: 'files', key: view.key, path });
