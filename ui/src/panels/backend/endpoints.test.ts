import { describe, expect, it } from 'vitest';
import { backendFile, endpointsOf, groupOf, importText, isCredentialHeader, readBackendFile, scrubDocument, NOT_A_DOCUMENT } from './endpoints';

const postman = {
  info: { name: 'Shop', schema: 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json' },
  variable: [{ key: 'base', value: 'https://shop.test/api' }],
  auth: { type: 'bearer', bearer: [{ key: 'token', value: 'tok-123', type: 'string' }] },
  item: [
    {
      name: 'Orders',
      item: [
        {
          name: 'List orders',
          request: { method: 'get', url: { raw: '{{base}}/orders?page=1', host: ['{{base}}'], path: ['orders'] }, header: [{ key: 'Accept', value: 'application/json' }, { key: 'X-Debug', value: '1', disabled: true }] },
        },
        {
          name: 'Create order',
          request: { method: 'POST', url: '{{base}}/orders', header: [{ key: 'Authorization', value: 'Bearer own' }], body: { mode: 'raw', raw: '{"sku":"{{sku}}"}' } },
        },
      ],
    },
    { name: 'Health', request: 'https://shop.test/health', auth: { type: 'noauth' } },
    { name: 'Login', request: { method: 'POST', url: { protocol: 'https', host: ['shop', 'test'], path: ['login'], query: [{ key: 'r', value: '1' }] }, body: { mode: 'urlencoded', urlencoded: [{ key: 'user', value: 'a b' }, { key: 'x', value: 'y', disabled: true }] } } },
  ],
};

describe('Postman collections', () => {
  it('become endpoints with folders as groups, variables filled and the collection auth as a header', () => {
    const { kind, endpoints } = endpointsOf(postman);
    expect(kind).toBe('Postman');
    expect(endpoints).toEqual([
      { id: 'e1', method: 'GET', name: 'List orders', url: 'https://shop.test/api/orders?page=1', headers: [['Accept', 'application/json'], ['Authorization', 'Bearer tok-123']], tag: 'Orders' },
      // Its own Authorization header wins over the inherited one; an unknown variable stays as written.
      { id: 'e2', method: 'POST', name: 'Create order', url: 'https://shop.test/api/orders', headers: [['Authorization', 'Bearer own']], body: '{"sku":"{{sku}}"}', tag: 'Orders' },
      // A request given as a bare URL is a GET; noauth on an item drops the inherited auth.
      { id: 'e3', method: 'GET', name: 'Health', url: 'https://shop.test/health', headers: [] },
      // A form body goes with the type Postman sends for it.
      {
        id: 'e4',
        method: 'POST',
        name: 'Login',
        url: 'https://shop.test/login?r=1',
        headers: [['Authorization', 'Bearer tok-123'], ['Content-Type', 'application/x-www-form-urlencoded']],
        body: 'user=a%20b',
      },
    ]);
  });
});

// Cut down from a payment provider's public Postman collection (schema v2.0): auth settings as an
// object, a form body, collection variables; the credentials are made up.
const postmanV20 = {
  info: { name: 'Partner APIs', schema: 'https://schema.getpostman.com/json/collection/v2.0.0/collection.json' },
  auth: { type: 'bearer', bearer: { token: '{{access_token}}' } },
  variable: [
    { key: 'base_url', value: 'https://api-m.sandbox.pay.test' },
    { key: 'client_id', value: 'cid' },
    { key: 'client_secret', value: 'csecret' },
    { key: 'access_token', value: 'at-1' },
    { key: 'capture_id', value: 'CAP-7' },
  ],
  item: [
    {
      name: 'Authorization',
      item: [
        {
          name: 'Generate access_token',
          auth: { type: 'basic', basic: { password: '{{client_secret}}', username: '{{client_id}}' } },
          request: {
            auth: null,
            method: 'POST',
            url: '{{base_url}}/v1/oauth2/token',
            body: {
              mode: 'urlencoded',
              urlencoded: [
                { key: 'grant_type', value: 'client_credentials', type: 'text' },
                { key: 'grant_type', value: 'refresh_token', type: 'text', disabled: true },
                { key: 'code', value: '{{auth_code}}', type: 'text' },
              ],
            },
          },
        },
        {
          name: 'Upload document',
          request: {
            method: 'POST',
            url: '{{base_url}}/v1/documents',
            body: {
              mode: 'formdata',
              formdata: [
                { key: 'document_info', value: '{"type":"ID"}', type: 'text' },
                { key: 'file', type: 'file', src: '/home/me/passport.png' },
              ],
            },
          },
        },
        { name: 'Create order', request: { method: 'POST', url: '{{base_url}}/v2/orders', body: { mode: 'raw', raw: '{"a":1}', options: { raw: { language: 'json' } } } } },
        {
          name: 'Refund captured payment',
          request: {
            method: 'POST',
            url: {
              raw: '{{base_url}}/v2/payments/captures/:capture_id/refund/:note?x=:capture_id',
              variable: [
                { key: 'capture_id', value: '{{capture_id}}' },
                { key: 'note', value: '' },
              ],
            },
          },
        },
      ],
    },
  ],
};

describe('Postman collections as providers publish them', () => {
  it('keep version 2.0 auth settings, and send form and typed raw bodies with the type Postman gives them', () => {
    const { endpoints } = endpointsOf(postmanV20);
    const b = '--zorv-form-boundary';
    expect(endpoints.map(({ name, headers, body }) => ({ name, headers, body }))).toEqual([
      {
        name: 'Generate access_token',
        headers: [['Authorization', `Basic ${btoa('cid:csecret')}`], ['Content-Type', 'application/x-www-form-urlencoded']],
        // An unknown variable stays readable in a form body.
        body: 'grant_type=client_credentials&code={{auth_code}}',
      },
      {
        name: 'Upload document',
        headers: [['Authorization', 'Bearer at-1'], ['Content-Type', 'multipart/form-data; boundary=zorv-form-boundary']],
        body:
          `${b}\r\nContent-Disposition: form-data; name="document_info"\r\n\r\n{"type":"ID"}\r\n` +
          `${b}\r\nContent-Disposition: form-data; name="file"; filename="passport.png"\r\n\r\n\r\n${b}--\r\n`,
      },
      { name: 'Create order', headers: [['Authorization', 'Bearer at-1'], ['Content-Type', 'application/json']], body: '{"a":1}' },
      { name: 'Refund captured payment', headers: [['Authorization', 'Bearer at-1']], body: undefined },
    ]);
    // Path variables take their values, then collection variables theirs; one without a value stays.
    expect(endpoints[3].url).toBe('https://api-m.sandbox.pay.test/v2/payments/captures/CAP-7/refund/:note?x=:capture_id');
  });

  // Version 2.0 also allows a request's headers as one text, a line each, as older exports write them.
  it('read headers given as one text, credentials among them masked and kept out of a summary', () => {
    const doc = {
      info: { name: 'Text headers', schema: 'https://schema.getpostman.com/json/collection/v2.0.0/collection.json' },
      variable: [{ key: 'tok', value: 'sekrit-9' }],
      item: [
        {
          name: 'Me',
          request: {
            method: 'GET',
            url: 'https://api.text.test/me',
            header: 'Content-Type: application/json\r\nAuthorization: Bearer {{tok}}\n//X-Off: 1\n\nX-Note: a: b\nnot a header',
          },
        },
      ],
    };
    const [e] = endpointsOf(doc).endpoints;
    expect(e.headers).toEqual([['Content-Type', 'application/json'], ['Authorization', 'Bearer sekrit-9'], ['X-Note', 'a: b']]);
    expect(e.headers.filter(([k]) => isCredentialHeader(k)).map(([k]) => k)).toEqual(['Authorization']);
    const scrubbed = JSON.stringify(scrubDocument({ ...doc, item: [{ request: { header: 'Authorization: Bearer raw-secret\nAccept: text/plain' } }] }));
    expect(scrubbed).not.toContain('raw-secret');
    expect(scrubbed).toContain('Accept: text/plain');
  });
});

const openapiYaml = `
openapi: 3.0.3
info: { title: Pets, version: '1' }
servers:
  - url: https://{region}.pets.test/v1
    variables: { region: { default: eu } }
security: [{ bearer: [] }]
components:
  securitySchemes:
    bearer: { type: http, scheme: bearer }
    key: { type: apiKey, in: header, name: X-Api-Key }
  parameters:
    Trace: { name: X-Trace, in: header, schema: { type: string, example: abc } }
  schemas:
    Pet:
      type: object
      properties:
        name: { type: string, example: Rex }
        age: { type: integer }
        tags: { type: array, items: { type: string } }
paths:
  /pets:
    parameters: [{ $ref: '#/components/parameters/Trace' }]
    get:
      tags: [pets]
      summary: List pets
      parameters:
        - { name: limit, in: query, schema: { type: integer, default: 20 } }
        - { name: q, in: query, schema: { type: string } }
    post:
      tags: [pets]
      operationId: createPet
      requestBody:
        content:
          application/json:
            schema: { $ref: '#/components/schemas/Pet' }
  /pets/{id}:
    delete:
      security: [{ key: [] }]
      responses: {}
`;

const swagger = {
  swagger: '2.0',
  host: 'legacy.test',
  basePath: '/api',
  schemes: ['http'],
  securityDefinitions: { basic: { type: 'basic' } },
  security: [{ basic: [] }],
  paths: {
    '/users': {
      post: {
        tags: ['users'],
        summary: 'Add a user',
        parameters: [{ in: 'body', name: 'body', schema: { type: 'object', properties: { email: { type: 'string', example: 'a@b.c' } } } }],
      },
    },
  },
};

describe('OpenAPI and Swagger documents', () => {
  it('read from YAML: servers, shared parameters, query defaults, bodies from schemas, security as headers', async () => {
    const { kind, endpoints } = await importText(openapiYaml);
    expect(kind).toBe('OpenAPI');
    expect(endpoints).toEqual([
      { id: 'e1', method: 'GET', name: 'List pets', url: 'https://eu.pets.test/v1/pets?limit=20', headers: [['X-Trace', 'abc'], ['Authorization', 'Bearer ']], tag: 'pets' },
      {
        id: 'e2',
        method: 'POST',
        name: 'createPet',
        url: 'https://eu.pets.test/v1/pets',
        headers: [['X-Trace', 'abc'], ['Content-Type', 'application/json'], ['Authorization', 'Bearer ']],
        body: JSON.stringify({ name: 'Rex', age: 0, tags: ['string'] }, null, 2),
        tag: 'pets',
      },
      { id: 'e3', method: 'DELETE', name: 'DELETE /pets/{id}', url: 'https://eu.pets.test/v1/pets/{id}', headers: [['X-Api-Key', '']] },
    ]);
  });

  it('read the same from JSON as from YAML, for OpenAPI and Swagger alike', async () => {
    const { parse } = await import('yaml');
    expect(await importText(JSON.stringify(parse(openapiYaml)))).toEqual(await importText(openapiYaml));
    const { stringify } = await import('yaml');
    const fromJson = await importText(JSON.stringify(swagger));
    expect(await importText(stringify(swagger))).toEqual(fromJson);
    expect(fromJson).toEqual({
      kind: 'Swagger',
      endpoints: [
        {
          id: 'e1',
          method: 'POST',
          name: 'Add a user',
          url: 'http://legacy.test/api/users',
          headers: [['Content-Type', 'application/json'], ['Authorization', 'Basic ']],
          body: JSON.stringify({ email: 'a@b.c' }, null, 2),
          tag: 'users',
        },
      ],
    });
  });

  // Cut down from a file-storage provider's and a messaging provider's public OpenAPI documents,
  // and from the Swagger 2.0 pet store.
  it('take an operation\'s or a path\'s own server, send no fragment, and write form bodies as forms', () => {
    const doc = {
      openapi: '3.0.2',
      servers: [{ url: 'https://api.files.test/2.0' }],
      paths: {
        '/files/content': {
          post: {
            servers: [{ url: 'https://{upload}/api/2.0', variables: { upload: { default: 'upload.files.test' } } }],
            requestBody: { content: { 'multipart/form-data': { schema: { type: 'object', properties: { attributes: { type: 'string', example: '{"name":"a.txt"}' } } } } } },
          },
        },
        '/oauth2/token': {
          servers: [{ url: 'https://auth.files.test' }],
          post: {
            requestBody: {
              content: {
                'application/x-www-form-urlencoded': {
                  schema: { type: 'object', properties: { grant_type: { type: 'string', enum: ['authorization_code'] }, scope: { type: 'array', items: { type: 'string', example: 'a b' } } } },
                },
              },
            },
          },
        },
        '/folders': { get: {} },
        '/files/{file_id}#get_shared_link': { get: { parameters: [{ name: 'fields', in: 'query', required: true, schema: { type: 'string', example: 'shared_link' } }] } },
      },
    };
    const b = '--zorv-form-boundary';
    expect(endpointsOf(doc).endpoints.map(({ url, headers, body }) => ({ url, headers, body }))).toEqual([
      {
        url: 'https://upload.files.test/api/2.0/files/content',
        headers: [['Content-Type', 'multipart/form-data; boundary=zorv-form-boundary']],
        body: `${b}\r\nContent-Disposition: form-data; name="attributes"\r\n\r\n{"name":"a.txt"}\r\n${b}--\r\n`,
      },
      { url: 'https://auth.files.test/oauth2/token', headers: [['Content-Type', 'application/x-www-form-urlencoded']], body: 'grant_type=authorization_code&scope=a%20b' },
      { url: 'https://api.files.test/2.0/folders', headers: [], body: undefined },
      // The fragment that only names the operation is not part of the request.
      { url: 'https://api.files.test/2.0/files/{file_id}?fields=shared_link', headers: [], body: undefined },
    ]);

    const petstore = {
      swagger: '2.0',
      host: 'petstore.swagger.io',
      basePath: '/v2',
      paths: {
        '/pet/{petId}': {
          post: {
            consumes: ['application/x-www-form-urlencoded'],
            parameters: [
              { name: 'petId', in: 'path', required: true, type: 'integer' },
              { name: 'name', in: 'formData', required: false, type: 'string' },
              { name: 'status', in: 'formData', required: false, type: 'string', enum: ['available', 'sold'] },
            ],
          },
        },
        '/pet/{petId}/uploadImage': {
          post: {
            consumes: ['multipart/form-data'],
            parameters: [
              { name: 'additionalMetadata', in: 'formData', type: 'string', default: 'x y' },
              { name: 'file', in: 'formData', type: 'file' },
            ],
          },
        },
      },
    };
    expect(endpointsOf(petstore).endpoints.map(({ headers, body }) => ({ headers, body }))).toEqual([
      { headers: [['Content-Type', 'application/x-www-form-urlencoded']], body: 'name=string&status=available' },
      {
        headers: [['Content-Type', 'multipart/form-data; boundary=zorv-form-boundary']],
        body:
          `${b}\r\nContent-Disposition: form-data; name="additionalMetadata"\r\n\r\nx y\r\n` +
          `${b}\r\nContent-Disposition: form-data; name="file"; filename="file"\r\n\r\n\r\n${b}--\r\n`,
      },
    ]);
  });

  // The pet store's own OpenAPI document names its server "/api/v3", relative to where it is served.
  it('read a relative or missing server against the address the document came from', () => {
    const from = 'https://petstore3.swagger.io/api/v3/openapi.json';
    const url = (doc: object, at?: string) => endpointsOf(doc, at).endpoints.map((e) => e.url);
    const paths = { '/pet/{petId}': { get: {} } };
    const cases: [object, string | undefined, string][] = [
      [{ openapi: '3.0.2', servers: [{ url: '/api/v3' }], paths }, from, 'https://petstore3.swagger.io/api/v3/pet/{petId}'],
      [{ openapi: '3.0.2', servers: [{ url: '/api/v3' }], paths }, undefined, '/api/v3/pet/{petId}'],
      [{ openapi: '3.0.2', paths }, from, 'https://petstore3.swagger.io/pet/{petId}'],
      [{ openapi: '3.0.2', servers: [{ url: 'v4' }], paths }, from, 'https://petstore3.swagger.io/api/v3/v4/pet/{petId}'],
      [{ openapi: '3.0.2', servers: [{ url: 'http://other.test/x' }], paths }, from, 'http://other.test/x/pet/{petId}'],
      [{ swagger: '2.0', basePath: '/v2', paths }, 'http://127.0.0.1:8080/doc.json', 'http://127.0.0.1:8080/v2/pet/{petId}'],
      [{ swagger: '2.0', basePath: '/v2', paths }, 'not an address', '/v2/pet/{petId}'],
    ];
    for (const [doc, at, want] of cases) expect(url(doc, at), `${JSON.stringify(doc).slice(0, 60)} from ${at}`).toEqual([want]);
  });

  it('refuse what is none of the three, and say why text is no document', async () => {
    for (const doc of [null, [], { info: {} }, { openapi: 2 }]) expect(() => endpointsOf(doc), JSON.stringify(doc)).toThrow(NOT_A_DOCUMENT);
    await expect(importText('   ')).rejects.toBe('Paste a document first');
    await expect(importText('{"a": [1,}')).rejects.toMatch(/^Not valid JSON or YAML: /);
    await expect(importText('just words')).rejects.toBe(NOT_A_DOCUMENT);
  });

  // Cut down from a cloud provider's public OpenAPI document, which keeps its operations in other files.
  it('say which operations refer to other files, which are not read, and keep what the document itself gives', () => {
    const doc = {
      openapi: '3.0.0',
      servers: [{ url: 'https://api.cloud.test' }],
      paths: {
        '/v2/apps': { get: { $ref: 'resources/apps/apps_list.yml' }, post: { $ref: 'resources/apps/apps_create.yml' } },
        '/v2/account': { get: { summary: 'Account', responses: { '200': { $ref: '#/components/responses/account' } } } },
        '/v2/sizes': { get: { summary: 'Sizes', parameters: [{ $ref: 'shared/parameters.yml#/per_page' }] } },
        '/v2/tags': { $ref: 'resources/tags/tags_path.yml' },
      },
      // What an operation answers is not imported, so its references out do not count.
      components: { responses: { account: { description: 'ok', content: { 'application/json': { schema: { $ref: 'models/account.yml' } } } } } },
    };
    const { endpoints, note } = endpointsOf(doc);
    expect(endpoints.map(({ method, name, url }) => ({ method, name, url }))).toEqual([
      { method: 'GET', name: 'GET /v2/apps', url: 'https://api.cloud.test/v2/apps' },
      { method: 'POST', name: 'POST /v2/apps', url: 'https://api.cloud.test/v2/apps' },
      { method: 'GET', name: 'Account', url: 'https://api.cloud.test/v2/account' },
      { method: 'GET', name: 'Sizes', url: 'https://api.cloud.test/v2/sizes' },
    ]);
    expect(note).toBe(
      '3 operations refer to other files (such as resources/apps/apps_list.yml), which are not read: ' +
        'their names, parameters and bodies may be missing. 1 path is in another file (resources/tags/tags_path.yml) and is left out. ' +
        'Import a document with everything in one file to have them.',
    );
    // A document all in one file has nothing to say.
    expect(endpointsOf(swagger).note).toBeUndefined();
  });

  it('send an API key kept in a cookie as a masked Cookie header', () => {
    const doc = {
      openapi: '3.0.3',
      components: {
        securitySchemes: {
          session: { type: 'apiKey', in: 'cookie', name: 'SESSIONID' },
          csrf: { type: 'apiKey', in: 'cookie', name: 'csrf_token' },
          key: { type: 'apiKey', in: 'header', name: 'X-Api-Key' },
        },
      },
      security: [{ session: [] }],
      paths: {
        '/me': { get: {} },
        '/both': { post: { security: [{ session: [], csrf: [], key: [] }] } },
        '/theme': { get: { parameters: [{ name: 'theme', in: 'cookie', schema: { type: 'string', example: 'dark' } }] } },
      },
    };
    const got = endpointsOf(doc).endpoints.map((e) => e.headers);
    expect(got).toEqual([[['Cookie', 'SESSIONID=']], [['Cookie', 'SESSIONID=; csrf_token='], ['X-Api-Key', '']], [['Cookie', 'theme=dark; SESSIONID=']]]);
    expect(isCredentialHeader('Cookie')).toBe(true);
  });

  it('write an array in the query as its collection format or style says', () => {
    const swaggerWith = (param: object) => ({ swagger: '2.0', host: 'h.test', schemes: ['https'], paths: { '/pets': { get: { parameters: [param] } } } });
    const ids = { name: 'ids', in: 'query', type: 'array', items: { type: 'string' }, default: ['a', 'b'] };
    const openWith = (param: object) => ({ openapi: '3.0.3', servers: [{ url: 'https://h.test' }], paths: { '/pets': { get: { parameters: [param] } } } });
    const schema = { type: 'array', items: { type: 'string' }, example: ['a', 'b'] };
    const cases: [string, object, string][] = [
      ['csv by default', swaggerWith(ids), 'ids=a,b'],
      ['csv', swaggerWith({ ...ids, collectionFormat: 'csv' }), 'ids=a,b'],
      ['ssv', swaggerWith({ ...ids, collectionFormat: 'ssv' }), 'ids=a%20b'],
      ['tsv', swaggerWith({ ...ids, collectionFormat: 'tsv' }), 'ids=a%09b'],
      ['pipes', swaggerWith({ ...ids, collectionFormat: 'pipes' }), 'ids=a|b'],
      ['multi', swaggerWith({ ...ids, collectionFormat: 'multi' }), 'ids=a&ids=b'],
      ['a value with a separator in it', swaggerWith({ ...ids, default: ['a,b', 'c'] }), 'ids=a%2Cb,c'],
      // The pet store's findByStatus: required, its one value the items' default.
      [
        'items\' default when the array has none',
        swaggerWith({ name: 'status', in: 'query', required: true, type: 'array', items: { type: 'string', enum: ['available', 'sold'], default: 'available' }, collectionFormat: 'multi' }),
        'status=available',
      ],
      ['form, exploded, by default', openWith({ name: 'ids', in: 'query', schema }), 'ids=a&ids=b'],
      ['form, not exploded', openWith({ name: 'ids', in: 'query', explode: false, schema }), 'ids=a,b'],
      ['space delimited', openWith({ name: 'ids', in: 'query', style: 'spaceDelimited', explode: false, schema }), 'ids=a%20b'],
      ['pipe delimited', openWith({ name: 'ids', in: 'query', style: 'pipeDelimited', explode: false, schema }), 'ids=a|b'],
    ];
    for (const [what, doc, query] of cases) expect(endpointsOf(doc).endpoints[0].url, what).toBe(`https://h.test/pets?${query}`);
  });

  it('follow reference cycles no further than a bound', () => {
    const doc = {
      openapi: '3.1.0',
      components: { schemas: { Node: { type: 'object', properties: { next: { $ref: '#/components/schemas/Node' } } } } },
      paths: { '/n': { put: { requestBody: { content: { 'application/json': { schema: { $ref: '#/components/schemas/Node' } } } } } } },
    };
    const [e] = endpointsOf(doc).endpoints;
    expect(e.body).toContain('"next"');
  });
});

describe('credential headers', () => {
  it('are told by name', () => {
    const cases: [string, boolean][] = [
      ['Authorization', true], ['proxy-authorization', true], ['Cookie', true], ['X-Api-Key', true], ['X-Auth-Token', true],
      ['Client-Secret', true], [' x-session-token ', true], ['api_key', true], ['apikey', true], ['Token', true], ['X-Password', true], ['Accept', false], ['X-Keyboard', false], ['Tokenizer', false], ['Set-Cookie-Policy', false],
    ];
    for (const [name, secret] of cases) expect(isCredentialHeader(name), name).toBe(secret);
  });

  it('lose their values, and Postman auth blocks theirs, before a document goes out for a summary', () => {
    const scrubbed = JSON.stringify(scrubDocument(postman));
    expect(scrubbed).not.toContain('tok-123');
    expect(scrubbed).not.toContain('Bearer own');
    expect(scrubbed).toContain('application/json');
    // A 2.0 collection's auth settings and its credential variables.
    const v20 = JSON.stringify(scrubDocument(postmanV20));
    for (const secret of ['csecret', 'at-1', '{{client_secret}}']) expect(v20).not.toContain(secret);
    expect(v20).toContain('https://api-m.sandbox.pay.test');
    expect(v20).toContain('"type":"basic"');
    const api = JSON.stringify(scrubDocument({ paths: { '/a': { get: { parameters: [{ name: 'Authorization', in: 'header', example: 'Bearer s3cret' }, { name: 'q', in: 'query', example: 'kept' }] } } } }));
    expect(api).not.toContain('s3cret');
    expect(api).toContain('kept');
  });
});

describe('the backend file', () => {
  it('reads back what it wrote, and endpoints written by hand with a path', () => {
    const { endpoints } = endpointsOf(postman);
    expect(readBackendFile(backendFile(endpoints, 'Shop API', 'Postman', 1))).toEqual({ endpoints, summary: 'Shop API', kind: 'Postman' });
    expect(readBackendFile('{"endpoints":[{"method":"post","path":"/orders"},7],"summary":3}')).toEqual({
      endpoints: [{ id: 'e1', method: 'POST', name: '', url: '/orders', headers: [] }],
      summary: '',
      kind: '',
    });
    for (const bad of [null, '', 'nope', '[]']) expect(readBackendFile(bad)).toBeNull();
  });

  it('gives every endpoint an id of its own when the file repeats one or leaves it out', () => {
    const ep = (id?: string) => ({ ...(id === undefined ? {} : { id }), method: 'GET', url: '/x' });
    const cases: [string, (string | undefined)[], string[]][] = [
      ['a repeated id', ['a', 'a', 'b'], ['a', 'e1', 'b']],
      ['a missing id before the one it would be given', [undefined, 'e1'], ['e2', 'e1']],
      ['missing ids', [undefined, undefined], ['e1', 'e2']],
      ['a repeat of a given id that looks made', ['e1', 'e1', 'e2'], ['e1', 'e3', 'e2']],
    ];
    for (const [what, ids, want] of cases) {
      const read = readBackendFile(JSON.stringify({ endpoints: ids.map(ep) }));
      expect(read?.endpoints.map((e) => e.id), what).toEqual(want);
    }
  });

  it('groups endpoints without a tag by the first meaningful part of their path', () => {
    const e = (url: string, tag?: string) => ({ id: 'x', method: 'GET', name: '', url, headers: [], ...(tag ? { tag } : {}) });
    expect(groupOf(e('https://a.test/api/v2/orders/7?x=1'))).toBe('/orders');
    expect(groupOf(e('{{base}}/users'))).toBe('/users');
    expect(groupOf(e('/v1/'))).toBe('/');
    expect(groupOf(e('https://a.test/x', 'Billing'))).toBe('Billing');
  });
});
