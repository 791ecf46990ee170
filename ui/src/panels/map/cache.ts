// The maps read in this session, by project path, so coming back to the panel draws at once.
import type { ProjectMap } from '../../lib/native';

export const mapCache = new Map<string, ProjectMap>();
