// The page's side of the import worker.
import { WorkerCalls } from '../../lib/workerCalls';
import type { ImportResult } from './import.worker';

const worker = new WorkerCalls(
  () => new Worker(new URL('./import.worker.ts', import.meta.url), { type: 'module', name: 'backend-import' }),
  'The document could not be read',
);

/**
 * A document's text read into endpoints, with its text for a summary; rejects with why it is none.
 * from: the address it was fetched from.
 */
export function readDocument(text: string, from?: string): Promise<ImportResult> {
  return worker.call<ImportResult>({ text, ...(from !== undefined ? { from } : {}) });
}
