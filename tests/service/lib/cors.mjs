// What a page at another origin (ours: "app://localhost") needs to read the answers: the origin
// echoed on every answer, and a preflight answer that allows the two custom request headers.
// Max-Age 0 keeps the browser from caching the preflight, so every such request shows its own.
export const ALLOWED_HEADERS = 'Access-Control-Allow-Origin, Authorization';

export function corsHeaders(origin) {
  if (origin === undefined) return {};
  return { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' };
}

export function preflight(origin) {
  return {
    status: 204,
    headers: {
      ...corsHeaders(origin),
      'Access-Control-Allow-Methods': 'GET, POST',
      'Access-Control-Allow-Headers': ALLOWED_HEADERS,
      'Access-Control-Max-Age': '0',
    },
  };
}
