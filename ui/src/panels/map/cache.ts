// The maps read in this session, by project path, so coming back to the panel draws at once, and
// the arrows made for each map's drawing.
import type { MapView } from './map';

export const mapCache = new Map<string, MapView>();
export const arrowCache = new WeakMap<MapView, { from: number; to: number; weight: number }[]>();
