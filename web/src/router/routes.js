// Each page loads its script and styles on first use.
export const routes = [
  { name: 'fucker', path: '/fucker', component: () => import('../pages/fucker.vue') },
  { name: 'index', path: '/', component: () => import('../pages/index.vue') },
]
