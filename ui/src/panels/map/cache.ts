// The maps read in this session, by project path, so coming back to the panel draws at once.
import type { MapView } from './map';

export const mapCache = new Map<string, MapView>();
