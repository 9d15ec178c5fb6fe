-- The sample game's main module.
local hero = require("game.hero")

function appInit()
end

function main(sceneType)
    hero.spawn(sceneType)
end
