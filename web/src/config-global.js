// Name of the global on which the page document publishes the run-time configuration.
export const CONFIG_GLOBAL = '__VELTOR__'
