local hero = {}

function hero.spawn(sceneType)
    return "hero in " .. tostring(sceneType)
end

return hero
