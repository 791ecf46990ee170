// The maps read in this session, by project path, so coming back to the panel draws at once.
import { listen, type WorkerEvent } from '../../lib/native';
import type { MapView } from './map';

export const mapCache = new Map<string, MapView>();

// The agent's writes and its pub get rebuild the project's stored map behind the panel: a map read
// before them would be drawn again without the files the agent added. Events name no project, so
// every kept map goes and the next visit reads the stored one.
const REBUILDS_MAP = new Set(['write_to_file', 'replace_in_file', 'flutter_pub_get']);

export function forgetMapsAfter(e: WorkerEvent): void {
  if (e.type === 'done' || (e.type === 'tool' && e.status === 'done' && REBUILDS_MAP.has(e.name))) mapCache.clear();
}

listen('worker-event', forgetMapsAfter);
