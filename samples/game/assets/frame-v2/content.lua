-- The content version of the scripts: version 1 is packaged, version 2 comes from the server.
return {version = 2}
