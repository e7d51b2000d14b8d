SELECT :P1 AS X, A // note */ x
FROM <<TAB>> WHERE B = ?/* KEY */ AND C = :"My Name" AND D = ? AND E = :"T"."C"